// The events of a meeting that its uri describes, and the application's operations during it.

#include "engine/embedded/streams/identity.h"
#include "engine/support/streams/stream_keys.h"
#include "test/native/engine/embedded/engine_test.h"
#include "test/native/engine/support/temporary_directory.h"

namespace embedded {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class MeetingEventsTest : public EngineTest {
 protected:
  void setWishes(std::vector<tsl::VideoStreamInfo> streams,
                 std::vector<std::vector<tsl::VideoStreamConstraints>> constraints) {
    manager_->UpdateVideoStreamsState(streams, constraints);
    pass(0s);
  }
  static tsl::VideoStreamInfo wish(int participant, std::uint16_t priority = 0) {
    return {csrcOf(1, support::remoteStream(participant)), 0, 0, priority};
  }
  support::Size sizeOf(const StreamKey& key) {
    const VideoFrame frame = frameOf(key);
    return {frame.width, frame.height};
  }
  bool shows(const StreamKey& key) { return !frameOf(key).noUpdate; }
};

TEST_F(MeetingEventsTest, AParticipantMayMuteTheVideo) {
  connect("tessel:demo?participants=2&videomute=1@1-2");
  takeLines();
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 1"));
  EXPECT_TRUE(frameOf(support::remoteStream(1)).clearFrame);
  EXPECT_TRUE(shows(support::remoteStream(0)));
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 1"));
  EXPECT_TRUE(shows(support::remoteStream(1)));
}

TEST_F(MeetingEventsTest, TheMeetingMayMuteTheLocalParticipant) {
  manager_->EnableCameraCapture(true);
  connect("tessel:demo?participants=0&videomute=me@1&audiomute=me@1-2");
  takeLines();
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("updated local 0", "mute 0 on", "mute 1 on"));
  EXPECT_FALSE(shows(support::kLocalStream));
  recorder_->takeLevels();
  pass(900ms);
  EXPECT_THAT(recorder_->takeLevels(), IsEmpty());
  pass(100ms);
  EXPECT_THAT(takeLines(), ElementsAre("mute 1 off"));
}

TEST_F(MeetingEventsTest, AnInterruptedLinkCarriesNothingUntilItIsRestored) {
  connect("tessel:demo?participants=2&cut=0@1-3");
  takeLines();
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 0", "media 0 off", "media 1 off"));
  EXPECT_TRUE(frameOf(support::remoteStream(0)).clearFrame);
  pass(2s);
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 0", "media 0 on", "media 1 on"));
  EXPECT_TRUE(shows(support::remoteStream(0)));
}

TEST_F(MeetingEventsTest, AnInterruptedLinkCarriesNoContent) {
  connect("tessel:demo?participants=1&present=0@1&cut=0@2-3");
  pass(1s);
  takeLines();
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 0", "media 0 off", "media 1 off",
                                       "updated content 0", "media 2 off"));
  EXPECT_TRUE(frameOf(support::kContentStream).clearFrame);
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 0", "media 0 on", "media 1 on",
                                       "updated content 0", "media 2 on"));
  EXPECT_TRUE(shows(support::kContentStream));
}

TEST_F(MeetingEventsTest, AnEventOfAnAbsentParticipantDoesNotOccur) {
  connect("tessel:demo?participants=1&leave=0@1&cut=0@2&present=0@2&videomute=0@2&leave=0@3");
  pass(1s);
  takeLines();
  pass(10s);
  EXPECT_THAT(takeLines(), IsEmpty());
}

TEST_F(MeetingEventsTest, DevicesArePluggedAndUnplugged) {
  connect("tessel:demo?participants=0&plug=camera-2@1&unplug=microphone-1@2,speaker-0@3");
  takeLines();
  pass(3s);
  EXPECT_THAT(takeLines(),
              ElementsAre("device camera-2 1", "device microphone-1 2", "device speaker-0 3"));
  manager_->DisconnectCall();
  pass(0s);
  EXPECT_THAT(takeLines(),
              ElementsAre("device camera-2 1", "device microphone-1 2", "device speaker-0 3",
                          "not connected", "disconnect 1 0 the call was left"));
}

TEST_F(MeetingEventsTest, AnotherCameraReplacesAnUnpluggedOne) {
  manager_->EnableCameraCapture(true);
  connect("tessel:demo?participants=0&unplug=camera-0@1,camera-1@2&plug=camera-2@3");
  EXPECT_EQ(codeOf(frameOf(support::kLocalStream))->detail, 0U);
  takeLines();
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("device camera-0 1", "updated local 0"));
  EXPECT_EQ(codeOf(frameOf(support::kLocalStream))->detail, 1U);
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("device camera-1 1", "updated local 0"));
  EXPECT_FALSE(shows(support::kLocalStream));
  pass(1s);
  EXPECT_EQ(codeOf(frameOf(support::kLocalStream))->detail, 2U);
}

TEST_F(MeetingEventsTest, NoMicrophoneLevelIsNotifiedWithoutAMicrophone) {
  connect("tessel:demo?participants=0&unplug=microphone-0@1,microphone-1@1");
  pass(1s);
  recorder_->takeLevels();
  pass(1s);
  EXPECT_THAT(recorder_->takeLevels(), IsEmpty());
}

TEST_F(MeetingEventsTest, TheCameraCapturesWithTheSelectedSettings) {
  manager_->EnableCameraCapture(true);
  pass(0s);
  EXPECT_EQ(sizeOf(support::kLocalStream), (support::Size{1280, 720}));
  takeLines();
  manager_->SetVideoDevice({"camera-1", "", 640, 480, 10});
  pass(0s);
  EXPECT_THAT(takeLines(), ElementsAre("updated local 0"));
  EXPECT_EQ(sizeOf(support::kLocalStream), (support::Size{640, 480}));
  EXPECT_EQ(codeOf(frameOf(support::kLocalStream))->detail, 1U);
  const auto before = frameOf(support::kLocalStream).frameId;
  pass(1s);
  EXPECT_EQ(frameOf(support::kLocalStream).frameId, before + 10);
}

TEST_F(MeetingEventsTest, AMissingCameraOrUnsupportedCaptureIsNotSelected) {
  const support::TemporaryDirectory directory;
  tsl::CreateParams params;
  params.szLogPath = directory.path();
  support::EngineManager manager(params, clock_, engineFactory());
  manager.RegisterNotifyCallback(recorder_);
  manager.Initialize();
  manager.EnableCameraCapture(true);
  clock_->pass(0s, manager.session()->context().loop);
  recorder_->takeLines();
  manager.SelectDevices({{"camera-2", "", 640, 480, 10}, {"ear", "", ""}, {"camera-0", "", ""}});
  manager.SetVideoDevice({"camera-1", "", 63, 480, 10});
  manager.SetVideoDevice({"camera-1", "", 640, -1, 10});
  manager.SetVideoDevice({"camera-1", "", 3841, 480, 10});
  manager.SetVideoDevice({"camera-1", "", 640, 480, 61});
  manager.SetVideoDevice({"camera-1", "", 640, 480, 0});
  clock_->pass(0s, manager.session()->context().loop);
  EXPECT_THAT(recorder_->takeLines(), IsEmpty());
  VideoFrame frame;
  manager.GetFrameManager(support::kLocalStream)->GetFrame(0, frame);
  EXPECT_EQ(frame.width, 1280U);
  const std::string log = support::TemporaryDirectory::read(directory.path() / "tesselclient.log");
  for (const auto* const line :
       {"there is no device camera-2\n", "there is no device ear\n",
        "there is no device camera-0\n", "no camera captures 63x480 at 10\n",
        "no camera captures 640x-1 at 10\n", "no camera captures 3841x480 at 10\n",
        "no camera captures 640x480 at 61\n", "no camera captures 640x480 at 0\n"}) {
    EXPECT_THAT(log, testing::HasSubstr(line));
  }
}

TEST_F(MeetingEventsTest, PasswordsAndUrisOfOtherEnginesAreNotLogged) {
  const support::TemporaryDirectory directory;
  tsl::CreateParams createParams;
  createParams.szLogPath = directory.path();
  createParams.szUserAgent = "agent 007";
  support::EngineManager manager(createParams, clock_, engineFactory());
  manager.Initialize();
  tsl::ConnectParams params;
  params.uri = "tessel:demo";
  params.turnServers.resize(1);
  params.turnServers[0].password = "secret";
  manager.ConnectCall(params);
  clock_->pass(1s, manager.session()->context().loop);
  // During the call, and when it is over.
  params.uri = "janus+ws://me:secret@host/?room=r&pin=secret";
  manager.ConnectCall(params);
  manager.DisconnectCall();
  manager.ConnectCall(params);
  clock_->pass(1s, manager.session()->context().loop);
  manager.DeInitialize();
  const std::string log = support::TemporaryDirectory::read(directory.path() / "tesselclient.log");
  EXPECT_THAT(log, testing::HasSubstr("agent 007"));
  EXPECT_THAT(log, testing::HasSubstr("joined demo"));
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("secret")));
}

TEST_F(MeetingEventsTest, TheMediaStateOfAConnectionIsApplied) {
  manager_->EnableCameraCapture(true);
  connect("tessel:demo?participants=1&present=0@0", {true, true, false, false, false});
  EXPECT_THAT(takeLines(),
              ElementsAre("added local 0", "updated local 0", "mute 0 on", "mute 1 on", "connected",
                          "added remote 0", "content " + guidOf(1, 0) + " on", "added content 0"));
  pass(1s);
  for (const StreamKey& key :
       {support::kLocalStream, support::remoteStream(0), support::kContentStream}) {
    EXPECT_FALSE(shows(key)) << key.first;
  }
  EXPECT_THAT(recorder_->takeLevels(), IsEmpty());
}

TEST_F(MeetingEventsTest, TheMediaStateMayChangeDuringACall) {
  manager_->EnableCameraCapture(true);
  connect("tessel:demo?participants=1&present=0@0");
  takeLines();
  manager_->UpdateMediaStreamState({true, false, true, false, false});
  pass(0s);
  EXPECT_THAT(takeLines(), ElementsAre("mute 1 on", "updated content 0", "updated remote 0"));
  EXPECT_TRUE(shows(support::kLocalStream));
  EXPECT_FALSE(shows(support::remoteStream(0)));
  EXPECT_FALSE(shows(support::kContentStream));
  manager_->UpdateMediaStreamState({true, true, true, true, true});
  pass(0s);
  EXPECT_THAT(takeLines(),
              ElementsAre("updated local 0", "mute 0 on", "updated content 0", "updated remote 0"));
  EXPECT_TRUE(shows(support::remoteStream(0)));
  EXPECT_TRUE(shows(support::kContentStream));
  manager_->UpdateMediaStreamState({true, true, true, true, true});
  pass(0s);
  EXPECT_THAT(takeLines(), IsEmpty());
}

TEST_F(MeetingEventsTest, OnlyRequestedStreamsArriveInTheRequestedQuality) {
  connect("tessel:demo?participants=3");
  takeLines();
  setWishes({wish(0), wish(2, 9)}, {{{720, 30, 0, 0}}, {{180, 30, 0, 0}, {90, 15, 0, 0}}});
  EXPECT_THAT(takeLines(), ElementsAre("updated remote 0", "updated remote 1", "updated remote 2"));
  EXPECT_FALSE(shows(support::remoteStream(1)));
  // A change shows with the next frame.
  pass(100ms);
  EXPECT_EQ(sizeOf(support::remoteStream(2)), (support::Size{320, 180}));
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{160, 90}));
  EXPECT_EQ(codeOf(frameOf(support::remoteStream(0)))->index, 0);
  setWishes({wish(0), wish(2, 9)}, {{{720, 30, 0, 0}}, {{180, 30, 0, 0}, {90, 15, 0, 0}}});
  EXPECT_THAT(takeLines(), IsEmpty());
}

TEST_F(MeetingEventsTest, ALimitedRateSkipsFrames) {
  connect("tessel:demo?participants=1");
  setWishes({wish(0)}, {{{0, 7, 0, 0}}});
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 300; ++i) {
    pass(10ms);
    const auto id = frameOf(support::remoteStream(0)).frameId;
    if (ids.empty() || ids.back() != id) ids.push_back(id);
  }
  EXPECT_EQ(ids.size(), 21U + 1);
  EXPECT_EQ(codeOf(frameOf(support::remoteStream(0)))->number, ids.back());
}

TEST_F(MeetingEventsTest, TheNumberOfTilesFollowsThePresentStreams) {
  connect("tessel:demo?participants=2&leave=1@1");
  setWishes({wish(0), wish(1)}, {{{720, 30, 0, 0}}, {{180, 30, 0, 0}, {180, 30, 0, 0}}});
  takeLines();
  pass(100ms);
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{320, 180}));
  pass(1s);
  EXPECT_THAT(takeLines(), ElementsAre("removed remote 1", "updated remote 0"));
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{1280, 720}));
}

TEST_F(MeetingEventsTest, ANewParticipantIsReceivedAsRequested) {
  connect("tessel:demo?participants=1&come=5@1,6@1");
  setWishes({wish(5)}, {});
  pass(1s);
  EXPECT_FALSE(shows(support::remoteStream(6)));
  EXPECT_TRUE(shows(support::remoteStream(5)));
}

TEST_F(MeetingEventsTest, AClipIsReceivedInASmallerSizeOnRequest) {
  const support::TemporaryDirectory directory;
  std::string clip = "YUV4MPEG2 W120 H90\nFRAME\n";
  for (std::size_t i = 0; i < support::i420Bytes({120, 90}); ++i)
    clip += static_cast<char>(i % 251);
  connect("tessel:demo?participants=1&video=" + directory.write("clip.y4m", clip));
  setWishes({wish(0)}, {{{45, 0, 0, 0}}});
  pass(100ms);
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{60, 45}));
  setWishes({wish(0)}, {{{720, 0, 0, 0}}});
  pass(100ms);
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{120, 90}));
}

TEST_F(MeetingEventsTest, TheConfiguredIndexLimitsTheQuality) {
  manager_->GetConfigDataPtr()->update(R"({"maxVOQualityIndex": 1})");
  connect("tessel:demo?participants=1");
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{160, 90}));
  takeLines();
  manager_->GetConfigDataPtr()->update(R"({"maxVOQualityIndex": 2})");
  pass(100ms);
  EXPECT_THAT(takeLines(), ElementsAre("quality 2", "updated remote 0"));
  EXPECT_EQ(sizeOf(support::remoteStream(0)), (support::Size{320, 180}));
}

TEST_F(MeetingEventsTest, RequiredAttributesAreThoseOfTheUriAndTheConnection) {
  tsl::ConnectParams params;
  params.uri = "tessel:demo?attributes=b,a%3D1";
  params.meetingAttributes = "c,,b";
  params.meetingFeatures = {"d"};
  EXPECT_THAT(manager_->GetRequiredMeetingAttributes(), IsEmpty());
  connect(params);
  EXPECT_THAT(manager_->GetRequiredMeetingAttributes(), ElementsAre("a=1", "b", "c", "d"));
  manager_->DisconnectCall();
  pass(0s);
  EXPECT_THAT(manager_->GetRequiredMeetingAttributes(), IsEmpty());
}

MATCHER_P5(IsMonitor, x, y, width, height, value, "") {
  return arg.x == x && arg.y == y && arg.width == width && arg.height == height &&
         arg.engineValue == value;
}

TEST_F(MeetingEventsTest, ThereAreTwoMonitorsUnlessTheUriNamesOthers) {
  const auto usual = ElementsAre(IsMonitor(0, 0, 1920, 1080, 0), IsMonitor(1920, 0, 1280, 720, 1));
  EXPECT_THAT(manager_->GetScreenMonitorDetails(), usual);
  connect("tessel:demo?monitors=800x600@-800:5");
  EXPECT_THAT(manager_->GetScreenMonitorDetails(), ElementsAre(IsMonitor(-800, 5, 800, 600, 0)));
  manager_->DisconnectCall();
  pass(0s);
  EXPECT_THAT(manager_->GetScreenMonitorDetails(), usual);
  connect("tessel:demo?monitors=none");
  EXPECT_THAT(manager_->GetScreenMonitorDetails(), IsEmpty());
}

}  // namespace
}  // namespace embedded
