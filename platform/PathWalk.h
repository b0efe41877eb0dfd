#pragma once
// Follows a path one name at a time, links included, judging the path as a whole: once any
// folder on the way may be changed by another user than the server's (SharedFolder), every
// folder reached from there on may be another than the one meant, so from there on only links of
// the server's user or root are followed. Before such a folder every link is followed, as the
// kernel would. The rule holds whatever the kernel's fs.protected_symlinks says, so that no
// other user's hand on the path decides which file the server reads or writes.
// A relative path starts at the working folder, which is judged by itself: the process holds
// it, and only who may change it decides what its names lead to.
// Threading: any thread.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace PathWalk {

// How the walk sees each folder and link it passes (above all their owners and modes): as the
// system holds them. A test hands in one that shows some of them otherwise.
class Sight {
public:
    virtual ~Sight() = default;
    // The status of what the path descriptor `descriptor` stands for; false where there is none.
    virtual bool Status(int descriptor, struct stat& status) const;
};

// A link that was not followed: whose it is, the path that led to it, and the first folder on
// the way that other users may change.
struct RefusedLink {
    bool refused = false;
    uid_t owner = 0;
    std::string link;
    std::string folder;
};

// A path descriptor (O_PATH) of what `path` names, links followed as above; -1 where it names
// nothing, ends in a separator (but for "/" itself), runs past 40 links, or a link was refused
// (`refused` says which).
int Open(const std::string& path, RefusedLink& refused, const Sight& sight = Sight{});

// The folder `path` lies in (its text up to the last separator; the working folder where it
// has none) walked as Open walks, a path descriptor of it, and the last name of `path` in
// `name`; -1 where the folder is not reached or is none, or the last name is empty, "." or "..".
int OpenFolderOf(const std::string& path, std::string& name, RefusedLink& refused,
                 const Sight& sight = Sight{});

}  // namespace PathWalk
