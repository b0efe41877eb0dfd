#pragma once
// The name of a user as the system's user database has it, for texts that say whose a file is.
// Threading: any thread.
#include <sys/types.h>

#include <string>

// The name of user `user`, or its number where the database has none.
std::string UserName(uid_t user);
