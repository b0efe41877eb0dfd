#pragma once
// Control side of the fake libusb-1.0 (libkorvante_fakeusb.so): a scripted USB bus whose devices
// play the USB data logger and the Plimsel device, with named faults. The library exports the
// libusb functions the server uses, built against the real libusb.h, so the server code runs
// unchanged on it; tests link it in place of the real library, and a whole server runs on it
// with LD_PRELOAD.
//
// Bus description: one device per line (or per ';'), in bus order; '#' starts a comment. The
// first word is the kind, the others are key=value settings:
//   logger   uid=HHHHHHHH:LLLLLLLL cypress=0x020103 fpga=0x010002 speed=4 serial=3
//            uid-word0=N erase-polls=N stream-step=N stream-frames=N flash-size=N
//            stream-split=N stream-stall=N stream-drop=N
//   plimsel  uid=HHHHHHHH:LLLLLLLL version=0x010203 speed=3 serial=3
//   other    vid=0x1d6b pid=0x0003 speed=4
// Common to all kinds: vid=, pid= (override the kind's ids), open=<error>, claim=<error> (the
// error libusb_open or libusb_claim_interface answers: access, busy, io, no-device, ...), and
// fault=<fault>@<command code>, where <fault> is one of
//   unplug        the device is gone when the command arrives; the write ends with "no device"
//   unplug-reply  the command is taken, then the device is gone before it answers
//   lost          the device is gone and the write never completes; the next event handling
//                 answers LIBUSB_ERROR_NOT_FOUND
//   silent        the command is taken and never answered (reads time out)
//   short:N       the reply is cut to N bytes
//   empty         the reply is a zero-length packet
// A server started with LD_PRELOAD reads the description from KORVANTE_FAKEUSB_BUS (the text) or
// KORVANTE_FAKEUSB_BUS_FILE (a file); without either the bus is empty.
//
// Device models (what a test can rely on):
//   data logger: commands on bulk OUT 0x02, replies on bulk IN 0x82, stream on bulk IN 0x81.
//     0x9000 version: 128 bytes "00 90 20 00", word 1 cypress, word 2 fpga.
//     0x9024 UID: 44 bytes "24 90 0B 00" (or word 0 = uid-word0), word 9 UID low, word 10 UID
//     high.
//     0x8FFF programming mode (no reply); 0x8FF0 reset (reply "F0 8F 01 00");
//     0x8FF5 erase (flash to 0xFF, reply "F5 8F 01 00"); 0x8FF3 erase status (8 bytes
//     "F3 8F 02 00", word 1 = 1 for each of erase-polls polls, then 0); 0x8FF4 with word 1 = 1:
//     load count bytes at offset into the 256-byte block, with word 1 = 2: program the block at
//     the address (reply "F4 8F 01 00" to both).
//     Any other code: the command frame is echoed.
//     Replies go out in packets of 1024 bytes (SuperSpeed) or 512; a packet that does not fit the
//     reading transfer is an overflow; a reply spans several transfers when they are full.
//     Stream: frames as long as the IN transfers on 0x81, of little-endian 16-bit words, word i =
//     counter + i. As on the device, a stream's first frame carries counter 1 and it advances by
//     Mult per frame: stream-step is the Mult the device is set to (default 1; give the Mult the
//     client sets). A stream lasts while the host reads it: once the host has freed every
//     transfer it read 0x81 with (a server's buffer ends), its next read starts a new stream, from
//     a whole frame with counter 1. Scripted breaks, counted over the device's life: the
//     stream-drop-th frame (from 1) is lost, so the next one's counter is one step further; every
//     stream-split-th transfer brings only half its length and the next ones continue the byte
//     run; the stream-stall-th transfer gets nothing and times out.
//   Plimsel device: bulk OUT 0x01 takes 2048-byte blocks (u16 payload length, payload); replies
//     and the stream come on bulk IN 0x81. A block whose payload starts with a whole command
//     frame is a command; any other block is data for the last command.
//     0x900E version: 8 bytes "0E 90 02 00", word 1 version.
//     0x9030 UID: 16 bytes "30 90 04 00", word 1 UID high, word 2 UID low, word 3 0.
//     0x9032 request (words 1, 1, samples): the next IN reads deliver 2 * samples bytes of a
//     16-bit ramp, then one 2048-byte block of zeros.
//     Any other code: the command frame followed by the data blocks that came after it, with
//     byte 2 counting the whole reply in words.
#include <cstdint>
#include <string>
#include <vector>

namespace FakeUsb {

// Counters of one device, for tests that check what reached it.
struct DeviceStats {
    uint32_t opens = 0;        // libusb_open calls, refused ones included
    uint32_t openHandles = 0;  // handles not yet closed
    uint32_t claimedInterfaces = 0;
    uint32_t resets = 0;
    std::vector<uint16_t> commands;  // codes of the command frames received, in order
    std::vector<uint8_t> lastFrame;  // the last command frame received
    std::vector<uint8_t> lastData;   // Plimsel: data blocks after the last command
    uint32_t commandWrites = 0;      // transfers submitted on the command endpoint
    uint32_t lastOutTimeout = 0;     // ms, of the last transfer on the command endpoint
    uint32_t lastInTimeout = 0;      // ms, of the last transfer on the reply endpoint
    uint32_t replyReads = 0;         // transfers submitted on the reply endpoint
    uint32_t mostReadsInFlight = 0;  // the most of them in flight at once
    bool programmingMode = false;
    bool present = false;
};

// Replaces the bus by the description; the ids of the new devices in bus order. On a syntax
// error the bus is left empty and `error` says why.
std::vector<int> SetBus(const std::string& description, std::string* error = nullptr);
// Adds one device (one description line) at the end of the bus; -1 on a syntax error.
int Plug(const std::string& line);
// Removes a device from the bus: its transfers end with LIBUSB_TRANSFER_NO_DEVICE.
void Unplug(int id);

DeviceStats GetStats(int id);
// Bytes of the logger's flash (0xFF where nothing was programmed).
std::vector<uint8_t> ReadFlash(int id, uint32_t address, uint32_t length);

// Library-wide counters: transfers allocated and not freed, transfers submitted and not yet
// completed to their callback, device lists not freed, handles not closed.
uint32_t LiveTransfers();
uint32_t TransfersInFlight();
uint32_t OutstandingLists();
uint32_t OpenHandles();

// Misuses the fake saw (a transfer freed in flight, a handle closed with transfers in flight, the
// library ended with handles open, ...). Tests expect none.
std::vector<std::string> Violations();
void ClearViolations();

}  // namespace FakeUsb
