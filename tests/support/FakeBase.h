#pragma once
// A core facade without a core, for tests of the main window alone: keeps the settings it is
// given, answers from them, and records every call by name (with its arguments) in order.
// Called on the GUI thread and, for recordings, on the window's work threads, as the facade is:
// calls are recorded under m_callsMutex (read them once the work is done); DescribeRecording's
// record and gate are guarded by their own mutex.
#include "public/Base.h"
#include "public/HdfReader.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeBase : public KorvantePublic::Base {
public:
    // What the getters answer; tests set them before the window is built.
    std::string ip = "127.0.0.1";
    int port = 8000;
    int maxClients = 4;
    int dataPortStart = 6000;
    bool autoStart = false;
    bool usbStarted = true;
    bool startOk = true;
    std::string startText = "Running";
    std::string hdfPath;
    bool hdfTime = false;
    std::string dpLogName;
    bool dpLog = false;
    uint32_t dpLogLevel = 0;
    std::string version = "3.4.11";
    std::vector<std::string> libraries = {"Library One", "Library Two"};

    // Recordings by path: what the fake answers about them (a path not listed cannot be read).
    std::set<std::string> openRecordings;
    // Who holds them, where it is known (open also when openRecordings lists them).
    std::map<std::string, RecordingUse> recordingUses;
    // Recordings whose edit cut short cannot be settled, with why.
    std::map<std::string, Reason> unsettled;
    std::map<std::string, std::vector<VisualizationData::DataType>> fileData;
    std::map<std::string, bool> fileVersionCurrent;
    // Older recordings a conversion cannot read.
    std::set<std::string> unconvertible;
    // Why every conversion is refused (UpdateHdfFile hands no job out).
    Reason conversionRefusal;
    // DescribeRecording: a path either map above lists is readable (kinds from fileData, an
    // older format when fileVersionCurrent says so); any other is refused with the text a client
    // is given. It records each path it describes, and while held it waits (a first open that is
    // checked for long) until released.
    std::vector<std::string> Described();
    void HoldDescribe();
    void ReleaseDescribe();
    // Parameters every level of a readable recording answers with, and its notes; the last
    // ones written, and whether that Save was bound to a file read. A Save is refused with
    // fileParamRefusal when there is one, else written but not confirmed with
    // fileParamUnconfirmed when there is that.
    bool fileParamsReadable = false;
    ParameterMap fileParams;
    std::vector<ParameterNote> fileParamNotes;
    ParameterMap writtenFileParams;
    bool fileParamsBound = false;
    Reason fileParamRefusal;
    Reason fileParamUnconfirmed;
    // The attribute writer: handed out when it opens (refused as a recording that is open);
    // its writes are recorded as calls ("WriteAttribute(name,value)", value the text or the
    // integer) and so are its binding ("Bind(file)", "Bind(as read)") and its commit ("Commit",
    // "Commit(failed)"); writes of those named here fail, and so does the commit after them, as
    // the parameters not written. A commit that does not fail is not confirmed, with
    // writerUnconfirmed, when there is that.
    bool writerOpens = false;
    std::set<std::string> failingAttributes;
    Reason writerUnconfirmed;

    // "Name(arg,arg)" per call, in call order.
    std::vector<std::string> calls;
    std::vector<std::string> failureMessages;
    std::vector<std::string> stateMessages;

    // Whether a call with exactly this text was made.
    bool Called(const std::string& call) const;
    // How many calls start with this prefix (a name, or a name and the first arguments).
    int Count(const std::string& prefix) const;

    // Every operation of Base. Recordings the fake answers from the fields above, anything else
    // as having none; SetDPLogName refuses names with "/", as the core refuses names that are
    // not plain file names.
#include "public/BaseOverrides.inc"

    void Record(const std::string& call) {
        std::lock_guard<std::mutex> lock(m_callsMutex);
        calls.push_back(call);
    }

private:
    // A level's parameters as every level answers them, the call recorded.
    bool GetFileParams(const std::string& call, ParameterMap& params,
                       std::vector<ParameterNote>* notes);

    std::mutex m_callsMutex;
    std::mutex m_describeMutex;
    std::condition_variable m_describeReleased;
    bool m_describeHeld = false;              // guarded by m_describeMutex
    std::vector<std::string> m_described;     // guarded by m_describeMutex
};
