#include "engine/webrtc/turn_servers.h"

#include <cstdint>
#include <utility>

namespace webrtc {
namespace {

std::string escaped(const std::string& text) {
  return TextPtr(g_uri_escape_string(text.c_str(), nullptr, FALSE)).get();
}

std::string hostOf(const tsl::TurnServerInfo& server) {
  return server.address.empty() ? server.fqdn : server.address;
}

std::string authorityOf(const std::string& host, std::int32_t port) {
  return host + ':' + std::to_string(port);
}

// turn://USER:PASSWORD@HOST:PORT?transport=..., as GStreamer wants it.
std::string turnUri(const tsl::TurnServerInfo& server, const std::string& authority,
                    const char* transport) {
  return "turn://" + escaped(server.username) + ':' + escaped(server.password) + '@' + authority +
         "?transport=" + transport;
}

}  // namespace

TurnServers::TurnServers(support::EngineContext& context, const tsl::ConnectParams& params,
                         const std::string& authorityFile, std::function<void()> unusable)
    : log_(*context.log), unusable_(std::move(unusable)), inbox_(context.loop) {
  ice_.isRelayForced = params.forceTurn;
  for (const auto& server : params.turnServers) {
    if (server.protocol == "tls") {
      addTunnel(server, authorityFile);
    } else {
      ice_.turnServers.push_back(turnUri(server, authorityOf(hostOf(server), server.port),
                                         server.protocol == "udp" ? "udp" : "tcp"));
    }
  }
}

// libnice has no TLS: it would send to such a server in the clear.
void TurnServers::addTunnel(const tsl::TurnServerInfo& server, const std::string& authorityFile) {
  const std::string name = authorityOf(hostOf(server), server.port);
  if (server.port < 1 || server.port > UINT16_MAX) {
    log_.write("the TURN server " + name + " is not used: the port is invalid");
    return;
  }
  tunnels_.push_back(std::make_unique<TlsTunnel>(
      TlsTunnel::Relay{.host = hostOf(server),
                       .port = static_cast<std::uint16_t>(server.port),
                       .name = server.fqdn.empty() ? server.address : server.fqdn,
                       .authorityFile = authorityFile},
      [this, name, post = inbox_.poster()](const std::string& reason) {
        post([this, name, reason] { tunnelFailed(name, reason); });
      }));
  ice_.turnServers.push_back(
      turnUri(server, authorityOf("127.0.0.1", tunnels_.back()->port()), "tcp"));
}

void TurnServers::tunnelFailed(const std::string& server, const std::string& reason) {
  log_.write("the TURN server " + server + " is not used: " + reason);
  ++failed_;
  if (ice_.isRelayForced && failed_ == ice_.turnServers.size()) unusable_();
}

}  // namespace webrtc
