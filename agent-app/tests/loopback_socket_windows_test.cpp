// The wake exchange's sockets on Windows: never inherited by a program the agent starts, and a
// closed port refused with the system's text.
#include <winsock2.h>
// After winsock2.h:
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "loopback_socket.hpp"

namespace orvanta::shell {
namespace {

using namespace std::chrono_literals;

bool inherited(const LoopbackSocket& socket) {
  DWORD flags = 0;
  EXPECT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(socket.native()), &flags));
  return (flags & HANDLE_FLAG_INHERIT) != 0;
}

TEST(LoopbackSocketWindows, NoSocketIsInherited) {
  Result<Listener> listener = listen_loopback();
  ASSERT_TRUE(listener);
  EXPECT_FALSE(inherited(listener->socket));
  Result<LoopbackSocket> connection = connect_loopback(listener->port, 2s);
  ASSERT_TRUE(connection);
  EXPECT_FALSE(inherited(*connection));
  Result<LoopbackSocket, AcceptFailure> accepted = accept_connection(listener->socket);
  ASSERT_TRUE(accepted);
  EXPECT_FALSE(inherited(*accepted));
  // And they carry the exchange.
  EXPECT_TRUE(send_all(*connection, "token"));
  EXPECT_TRUE(end_sending(*connection));
  EXPECT_EQ(read_until_end(*accepted, 64, 2s), "token");
}

TEST(LoopbackSocketWindows, AClosedPortIsTheSystemsText) {
  Result<Listener> listener = listen_loopback();
  ASSERT_TRUE(listener);
  const std::uint16_t port = listener->port;
  listener->socket = LoopbackSocket();
  const Result<LoopbackSocket> refused = connect_loopback(port, 5s);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("(os error 10061)"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace orvanta::shell
