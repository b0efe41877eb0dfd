#pragma once
// Other users for tests that need them. "nobody" is the other user whom a process running as
// root becomes in a forked child; where the tests do not run as root (or there is no such user),
// the tests that need one skip. The plain user is who runs an unprivileged server: this process
// where the tests run as a plain user, "nobody" in a forked child where they run as root, so that
// tests of what such a server may follow run both ways.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace OtherUser {

// What a child that could not become the other user exits with.
constexpr int kNotBecome = 77;

// Owners of files that run nothing: a stranger who plants links, and the owner of a folder. A
// process running as root gives them files (lchown); no test runs as either.
constexpr uid_t kStranger = 65531;
constexpr uid_t kFolderOwner = 65532;

// The other user's uid and gid; false when this process may not act as another user.
bool Nobody(uid_t& uid, gid_t& gid);
// Makes this process the other user: for a forked child only.
bool Become();
// `work` run by the other user in a forked child of this process: its exit code; kNotBecome
// when the child could not become that user, -1 when it did not exit.
int Run(const std::function<int()>& work);
// Whether the other user may write and enter `folder`: not below a private TMPDIR (mode 0700).
bool Reaches(const std::string& folder);

// Whether this process may give files to any user (it runs as root).
bool GivesFiles();
// The plain user's uid and gid: this process's own where it is not root, else nobody's; false
// when there is none.
bool Plain(uid_t& uid, gid_t& gid);
// What `work` returns run by the plain user: here, where this process is that user, else in a
// forked child that became it. False when no such child ran `work` to its end.
bool AsPlain(const std::function<std::string()>& work, std::string& said);
// Whether the plain user may enter `folder`: not below a private TMPDIR (mode 0700).
bool PlainEnters(const std::string& folder);

// Who runs the server (or follows a path as it does) in a test run both ways: this process
// (root where the tests run as root), or the plain user.
enum class Server { kThisProcess, kPlainUser };
// Both, and their names, for INSTANTIATE_TEST_SUITE_P.
inline auto BothServers() {
    return ::testing::Values(Server::kThisProcess, Server::kPlainUser);
}
inline std::string ServerName(const ::testing::TestParamInfo<Server>& info) {
    return info.param == Server::kThisProcess ? "ThisProcess" : "PlainUser";
}

}  // namespace OtherUser
