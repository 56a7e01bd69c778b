// One WebRTC connection to the SFU.

#ifndef ENGINE_WEBRTC_PEER_CONNECTION_H_
#define ENGINE_WEBRTC_PEER_CONNECTION_H_

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "engine/webrtc/glib.h"
#include "engine/webrtc/inbox.h"
#include "engine/webrtc/janus_message.h"
#include "engine/webrtc/pipeline.h"
#include "engine/webrtc/rtp_counts.h"

namespace webrtc {

// Why a connection fails that may use relays only.
constexpr const char* kNoRelay = "no TURN server can be used";

// How connections find a way through the network.
struct IceOptions {
  bool isRelayForced = false;
  std::vector<std::string> turnServers;  // turn://USER:PASSWORD@HOST:PORT?transport=...
};

// A webrtcbin in a pipeline of its own, which runs from start() to the destruction. Belongs to the
// engine's thread; handlers run on it, unless they say otherwise.
class PeerConnection {
 public:
  struct Handlers {
    // A way to us that was found.
    std::function<void(unsigned mediaLine, std::string candidate)> candidate;
    std::function<void()> allCandidatesFound;
    // Media flow from now on.
    std::function<void()> connected;
    std::function<void(std::string reason)> failed;
    // Media come out of `pad`. Runs on one of the pipeline's threads; nothing flows until it
    // returns. May be empty.
    std::function<void(GstPad* pad)> receiving;
    // The server asks for a key frame of what is sent with this SSRC, or of everything for 0. Runs
    // on one of the pipeline's threads. May be empty.
    std::function<void(std::uint32_t ssrc)> keyFrameRequested;
    // A message of one of the pipeline's elements; on the thread of that element. May be empty.
    std::function<void(GstMessage* message)> told;
  };
  using Described = std::function<void(std::string sdp)>;

  PeerConnection(support::TaskLoop& loop, const IceOptions& ice, Handlers handlers);
  // Waits for the pipeline's threads. No handler runs any more.
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // A place for RTP packets in one of these formats, which the offer then has. Called before
  // start().
  ObjectPtr<GstPad> addPlace(const std::string& formats);
  // Puts `bin`, whose only pad is a source of such packets, in front of a place, once.
  void addSender(GstElement* bin, GstPad* place);
  // Puts `bin`, whose only pad is a sink, behind the pad that `receiving` was given, in that call.
  void addReceiver(GstElement* bin, GstPad* pad);

  void start();
  // After start(); an offer may be accepted again. The description that was made is set before it
  // is told.
  void makeOffer(Described described);
  void acceptOffer(const std::string& sdp, Described described);
  void acceptAnswer(const std::string& sdp);
  // Packets that are sent again have these SSRCs, by those of the packets that were lost. Called
  // before the answer is accepted.
  void sendRepetitionsAs(const std::map<std::uint32_t, std::uint32_t>& ssrcs);
  // A way to the server, as the server tells it.
  void addCandidate(const Json& candidate);

  // What was sent and received; nothing before media flow.
  RtpCounts counts() EXCLUDES(mutex_);
  // Called once, when media flow, and before those flow that the server limits, or of which it asks
  // for key frames.
  void watchFeedback();
  // How many bits per second the server accepts; 0 until it has said so.
  std::uint32_t grantedBitsPerSecond() const { return grantedBitsPerSecond_; }

 private:
  void makeAnswer(Described described);
  void adopt(const char* kind, const GstStructure* reply, const Described& described);
  void setRemote(GstWebRTCSDPType type, const std::string& sdp, std::function<void()> done);
  void watchSessions();
  // On a thread of the pipeline's, for one session or for each of its media.
  void watchFeedback(GObject* session);
  // The one for all media; null before these are described.
  ObjectPtr<GObject> session() const;
  void watchState();
  void allCandidatesFound();
  void watchBus();
  void fail(const std::string& reason);

  const Handlers handlers_;
  const bool isRelayForced_;
  bool hasCandidate_ = false;
  bool hasFailed_ = false;
  Inbox inbox_;
  std::atomic<std::uint32_t> grantedBitsPerSecond_ = 0;
  std::atomic<std::uint32_t> receivedVideoSsrc_ = 0;
  std::atomic<bool> isFeedbackWatched_ = false;

  base::Mutex mutex_;
  JitterBuffers jitterBuffers_ GUARDED_BY(mutex_);

  // Last: its threads use the rest.
  const PipelinePtr pipeline_;
  GstElement* const webrtc_;
};

}  // namespace webrtc

#endif  // ENGINE_WEBRTC_PEER_CONNECTION_H_
