#pragma once
// Who in this process holds a recording, where the program knows: an action of the window's
// file browser that is refused for it names them.
struct RecordingUse {
    bool open = false;      // anything in this process holds it
    bool written = false;   // a client's recording writes it
    bool replayed = false;  // a client's replay reads it
    bool shown = false;     // a plot window shows it
};
