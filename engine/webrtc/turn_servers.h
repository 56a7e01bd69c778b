// The relays of a call.

#ifndef ENGINE_WEBRTC_TURN_SERVERS_H_
#define ENGINE_WEBRTC_TURN_SERVERS_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/engine.h"
#include "engine/webrtc/inbox.h"
#include "engine/webrtc/peer_connection.h"
#include "engine/webrtc/tls_tunnel.h"
#include "tesselclient/records.h"

namespace webrtc {

// Of a description: turn://USER:PASSWORD@HOST:PORT?transport=..., as GStreamer wants it. For "tls"
// it is that without TLS. Throws std::invalid_argument, with the reason, when there is no such
// server.
std::string turnUriOf(const tsl::TurnServerInfo& server);

// The TURN servers that the application describes, as WebRTC connections use them: those over TLS
// through tunnels. Owned by the call, outlives its connections; belongs to the engine's thread.
class TurnServers {
 public:
  // `unusable` is called when only relays may be used and it turns out that none can be.
  TurnServers(support::EngineContext& context, const tsl::ConnectParams& params,
              const std::string& authorityFile, std::function<void()> unusable);
  TurnServers(const TurnServers&) = delete;
  TurnServers& operator=(const TurnServers&) = delete;

  const IceOptions& ice() const { return ice_; }

 private:
  void add(const tsl::TurnServerInfo& server, const std::string& authorityFile);
  void addTunnel(const tsl::TurnServerInfo& server, const std::string& authorityFile);
  void tunnelFailed(const std::string& server, const std::string& reason);
  void logUnused(const std::string& server, const std::string& reason) const;

  const support::Log& log_;
  const std::function<void()> unusable_;
  IceOptions ice_;
  std::size_t failed_ = 0;  // of the tunnels
  Inbox inbox_;
  std::vector<std::unique_ptr<TlsTunnel>> tunnels_;
};

}  // namespace webrtc

#endif  // ENGINE_WEBRTC_TURN_SERVERS_H_
