#pragma once
// Another user for attacks that need one: "nobody", whom a process running as root becomes in a
// forked child. Where the tests do not run as root (or there is no such user), the tests that
// need one skip.
#include <sys/types.h>

#include <functional>
#include <string>

namespace OtherUser {

// What a child that could not become the other user exits with.
constexpr int kNotBecome = 77;

// The other user's uid and gid; false when this process may not act as another user.
bool Nobody(uid_t& uid, gid_t& gid);
// Makes this process the other user: for a forked child only.
bool Become();
// `work` run by the other user in a forked child of this process: its exit code; kNotBecome
// when the child could not become that user, -1 when it did not exit.
int Run(const std::function<int()>& work);
// Whether the other user may write and enter `folder`: not below a private TMPDIR (mode 0700).
bool Reaches(const std::string& folder);

}  // namespace OtherUser
