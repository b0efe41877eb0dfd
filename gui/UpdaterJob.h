#pragma once
// One running updater job (firmware flashing or recording conversion) as the window keeps it.
#include <QPersistentModelIndex>
#include <string>
#include <thread>

class ProgressDialog;

struct UpdaterJob {
    std::thread thread;
    ProgressDialog* dialog = nullptr;  // owned by the job
    std::string name;
    int kind = 0;  // 1 firmware update, 2 recording conversion
    // The devices list's row of a firmware update: it outlives the job's run, whatever the
    // list does meanwhile.
    QPersistentModelIndex row;
};
