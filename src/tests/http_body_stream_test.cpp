/*
 * Exercises BodyChannel, a bounded byte channel between a pushing writer and a reader, and the
 * GInputStream that newBodyInputStream wraps around it. While the channel is full, push waits
 * until a read makes room, the channel is closed, or the cancelled flag is set. A refused push
 * returns false. read returns a byte count, gives nullopt when its stop callback returns true, and
 * throws after the bytes pushed before fail have been drained. In these tests a second thread
 * plays the blocked writer while the main thread reads, closes or cancels.
 */
#include "platform/linux/http_body_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace krov::platform {
namespace {

const std::function<bool()> kNeverStop = [] { return false; };

// Reads in chunks of at most step bytes, capped by the 64-byte buffer, until read gives nullopt or
// zero. Small steps therefore split multi-byte text across reads.
std::string readAll(BodyChannel& channel, std::size_t step) {
  std::string out;
  std::array<std::byte, 64> buffer{};
  for (;;) {
    const auto n = channel.read(buffer.data(), std::min(step, buffer.size()), kNeverStop);
    if (!n || *n == 0) {
      return out;
    }
    out.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

// Pushes the string's bytes and passes the channel's answer through, which is false when the push
// is refused.
bool push(BodyChannel& channel, const std::string& s, const std::atomic<bool>& cancelled) {
  return channel.push(reinterpret_cast<const std::byte*>(s.data()), s.size(), cancelled);
}

TEST(BodyChannel, HandsOverPiecesInOrderAcrossReadSizes) {
  const std::atomic<bool> cancelled{false};
  // With step 1, each three-byte UTF-8 character is split across reads. The empty push adds
  // nothing to the output.
  for (const std::size_t step : {1, 3, 64}) {
    BodyChannel channel(1024);
    ASSERT_TRUE(push(channel, "订单", cancelled));
    ASSERT_TRUE(push(channel, "-42-", cancelled));
    ASSERT_TRUE(push(channel, "", cancelled));
    channel.finish();
    EXPECT_EQ(readAll(channel, step), "订单-42-") << step;
  }
}

TEST(BodyChannel, FailureComesAfterTheBytesAlreadyPushed) {
  const std::atomic<bool> cancelled{false};
  BodyChannel channel(1024);
  ASSERT_TRUE(push(channel, "half", cancelled));
  channel.fail("connection reset");
  std::array<std::byte, 16> buffer{};
  // The four bytes pushed before fail are still delivered; only the next read reports the failure.
  EXPECT_EQ(channel.read(buffer.data(), buffer.size(), kNeverStop), 4u);
  EXPECT_THROW(channel.read(buffer.data(), buffer.size(), kNeverStop), std::runtime_error);
}

TEST(BodyChannel, AFullChannelHoldsTheWriterUntilReadOrClosed) {
  const std::atomic<bool> cancelled{false};
  // With capacity 8, the eight-byte push fills the channel exactly, so the writer thread's push
  // must wait.
  BodyChannel channel(8);
  ASSERT_TRUE(push(channel, "12345678", cancelled));
  std::atomic<int> outcome{-1};
  std::thread writer([&] { outcome = push(channel, "9", cancelled) ? 1 : 0; });
  std::array<std::byte, 8> buffer{};
  // Only a read makes room; the writer's byte follows the first eight.
  EXPECT_EQ(channel.read(buffer.data(), buffer.size(), kNeverStop), 8u);
  writer.join();
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(channel.read(buffer.data(), buffer.size(), kNeverStop), 1u);

  // The channel is filled again so the next push blocks, and this time it is closed instead of
  // read. The blocked push then returns false.
  ASSERT_TRUE(push(channel, "12345678", cancelled));
  std::thread blocked([&] { outcome = push(channel, "9", cancelled) ? 1 : 0; });
  channel.close();  // the reader went away
  blocked.join();
  EXPECT_EQ(outcome, 0);
}

TEST(BodyChannel, CancelOrStopEndsWaits) {
  std::atomic<bool> cancelled{false};
  BodyChannel channel(4);
  ASSERT_TRUE(push(channel, "full", cancelled));
  std::atomic<int> outcome{-1};
  std::thread writer([&] { outcome = push(channel, "more", cancelled) ? 1 : 0; });
  // Setting cancelled releases the writer blocked on the full four-byte channel, and its push
  // returns false.
  cancelled = true;
  writer.join();
  EXPECT_EQ(outcome, 0);

  BodyChannel empty(4);
  std::array<std::byte, 4> buffer{};
  // A stop callback that returns true makes a read on an empty channel return nullopt instead of
  // waiting.
  EXPECT_EQ(empty.read(buffer.data(), buffer.size(), [] { return true; }), std::nullopt);
}

TEST(BodyInputStream, ReadsThroughGioAndFailsWithTheText) {
  const std::atomic<bool> cancelled{false};
  auto channel = std::make_shared<BodyChannel>(1024);
  GInputStream* stream = newBodyInputStream(channel);
  ASSERT_TRUE(push(*channel, "abc", cancelled));
  channel->fail("transfer cut off");
  std::array<char, 16> buffer{};
  GError* error = nullptr;
  // The three pushed bytes arrive through g_input_stream_read. The next read returns -1 and
  // carries the fail text as the GError message.
  EXPECT_EQ(g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error), 3);
  EXPECT_EQ(g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &error), -1);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message, "transfer cut off");
  g_error_free(error);
  g_object_unref(stream);
  // Dropping the stream tells a writer that nobody reads any more.
  EXPECT_FALSE(push(*channel, "late", cancelled));
}

}  // namespace
}  // namespace krov::platform
