/*
 * Turns the command line the server writes into Arguments, picks a Scenario from the library file
 * name, and builds the description and per-frame blocks the extension sends, with every word
 * stored little-endian. Parse reads the fixed head, then tries each possible length of list D,
 * which carries no count, and uses ParseTail to check the tail. Description and Block depend only
 * on their arguments.
 */
#include "sim/ExtensionSim.h"

#include <cstdlib>
#include <cstring>

namespace ExtensionSim {

namespace {

// Byte i holds bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01; the caller keeps offset +
// 4 within the vector, since operator[] does not check it.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The double's bit pattern goes out as two words, low half first.
void PutDouble(std::vector<uint8_t>& bytes, size_t offset, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutWord(bytes, offset, static_cast<uint32_t>(bits));
    PutWord(bytes, offset + 4, static_cast<uint32_t>(bits >> 32));
}

// Accepts only a whole decimal string: "12x" fails because end stops at 'x', and an empty string
// is rejected before strtoll would read it as 0.
bool Number(const std::string& text, long long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

// The tail after the records: library, selection, count, parameters, optional "false".
bool ParseTail(const std::vector<std::string>& argv, size_t at, Arguments& out) {
    // Library, selection and count must all be present, even when the count is 0.
    if (at + 3 > argv.size()) {
        return false;
    }
    long long selection;
    long long count;
    if (!Number(argv[at + 1], selection) || !Number(argv[at + 2], count) || count < 0) {
        return false;
    }
    const size_t end = at + 3 + static_cast<size_t>(count);
    // "false" counts as the replay item only when it is the single item after the parameters; for
    // example, at = 5 and count = 2 give end = 10, so size 11 with argv[10] == "false" sets
    // replay, and any other extra item fails the next check.
    const bool replay = end + 1 == argv.size() && argv[end] == "false";
    if (end + (replay ? 1 : 0) != argv.size()) {
        return false;
    }
    out.library = argv[at];
    out.selection = static_cast<uint32_t>(selection);
    out.parameters.clear();
    for (size_t i = at + 3; i < end; ++i) {
        // Each parameter is the hexadecimal bit pattern of a double, so "3ff0000000000000" gives
        // 1.0.
        uint64_t bits = std::strtoull(argv[i].c_str(), nullptr, 16);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        out.parameters.push_back(value);
    }
    out.replay = replay;
    return true;
}

}  // namespace

Scenario ScenarioOf(const std::string& library) {
    // Without a '/', rfind returns npos and npos + 1 wraps to 0, so the whole text is kept;
    // "lib/silent.so.1" becomes "silent".
    std::string name = library.substr(library.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    if (name == "status4") return Scenario::Status4;
    if (name == "silent") return Scenario::Silent;
    if (name == "oversized") return Scenario::Oversized;
    if (name == "short") return Scenario::Short;
    if (name == "wrongkind") return Scenario::WrongKind;
    if (name == "smallmemory") return Scenario::SmallMemory;
    if (name == "crash") return Scenario::Crash;
    if (name == "patient") return Scenario::Patient;
    return Scenario::Normal;
}

bool Parse(const std::vector<std::string>& argv, Arguments& out) {
    long long value;
    size_t at = 1;
    // at advances even when the number fails to parse, but every failure ends Parse anyway.
    auto next = [&](long long& number) { return at < argv.size() && Number(argv[at++], number); };
    if (!next(value)) return false;
    out.instanceId = static_cast<uint64_t>(value);
    if (at >= argv.size()) return false;
    out.inputA.host = argv[at++];
    if (!next(value)) return false;
    out.inputA.port = static_cast<int>(value);
    long long countB;
    if (!next(countB) || countB < 0) return false;
    for (long long i = 0; i < countB; ++i) {
        SocketAddress endpoint;
        if (at >= argv.size()) return false;
        endpoint.host = argv[at++];
        if (!next(value)) return false;
        endpoint.port = static_cast<int>(value);
        out.listB.push_back(endpoint);
    }
    long long n, nrChn, records;
    if (!next(n) || !next(nrChn) || !next(records)) return false;
    out.N = static_cast<int32_t>(n);
    out.NrChn = static_cast<int32_t>(nrChn);
    out.recordCount = static_cast<int32_t>(records);
    if (records >= 1) {
        // List D has no count: try every length that leaves a well-formed tail.
        for (size_t dCount = 0; at + 2 + 2 * dCount + 6 * records <= argv.size(); ++dCount) {
            size_t pos = at + 2 + 2 * dCount;
            const size_t tail = pos + 6 * static_cast<size_t>(records);
            // Each try works on a copy, so a rejected length leaves out unchanged for the next
            // one.
            Arguments attempt = out;
            if (!ParseTail(argv, tail, attempt)) {
                continue;
            }
            attempt.inputC.host = argv[at];
            attempt.inputC.port = std::atoi(argv[at + 1].c_str());
            for (size_t i = 0; i < dCount; ++i) {
                attempt.listD.push_back(
                    {argv[at + 2 + 2 * i], std::atoi(argv[at + 3 + 2 * i].c_str())});
            }
            for (long long r = 0; r < records; ++r, pos += 6) {
                Camera camera;
                camera.rows = static_cast<uint32_t>(std::strtoul(argv[pos].c_str(), nullptr, 10));
                camera.cols =
                    static_cast<uint32_t>(std::strtoul(argv[pos + 1].c_str(), nullptr, 10));
                camera.channels =
                    static_cast<uint32_t>(std::strtoul(argv[pos + 2].c_str(), nullptr, 10));
                camera.type =
                    static_cast<uint32_t>(std::strtoul(argv[pos + 3].c_str(), nullptr, 10));
                camera.rate =
                    static_cast<uint32_t>(std::strtoul(argv[pos + 4].c_str(), nullptr, 10));
                camera.name = argv[pos + 5];
                attempt.cameras.push_back(camera);
            }
            out = attempt;
            return true;
        }
    }
    // With no records there are no C, D or camera items, and the tail follows the record count
    // directly.
    return ParseTail(argv, at, out);
}

std::vector<uint8_t> Description(const Arguments& args) {
    // Fields that are not written stay zero.
    std::vector<uint8_t> bytes(1240, 0);
    const uint32_t n = static_cast<uint32_t>(args.N);
    const uint32_t nrChn = static_cast<uint32_t>(args.NrChn);
    PutWord(bytes, 0, kMult);
    PutWord(bytes, 8, ChannelSize(n, nrChn));
    // Nine records of 120 bytes fill offsets 16 to 1095, which ends right where the echo values
    // start at 1096.
    const size_t outputs = std::min<size_t>(args.cameras.size(), 9);
    PutWord(bytes, 12, static_cast<uint32_t>(outputs));
    for (size_t i = 0; i < outputs; ++i) {
        const Camera& camera = args.cameras[i];
        const size_t record = 16 + 120 * i;
        PutWord(bytes, record, camera.rows);
        PutWord(bytes, record + 4, camera.cols);
        PutWord(bytes, record + 8, camera.channels);
        PutWord(bytes, record + 12, camera.type);
        PutWord(bytes, record + 16, i == 1 ? 0 : camera.rate);
        // The name field runs from record + 20 to record + 120, which is 100 bytes; capping the
        // name at 99 keeps a zero byte after it.
        const std::string name = ("Out" + camera.name).substr(0, 99);
        std::memcpy(&bytes[record + 20], name.data(), name.size());
    }
    uint64_t firstBits = 0;
    if (!args.parameters.empty()) {
        std::memcpy(&firstBits, &args.parameters[0], sizeof firstBits);
    }
    const uint32_t values[9] = {static_cast<uint32_t>(args.parameters.size()),
                                args.selection,
                                n,
                                nrChn,
                                static_cast<uint32_t>(args.recordCount),
                                static_cast<uint32_t>(args.listB.size()),
                                args.listB.empty() ? 0u : static_cast<uint32_t>(args.listB[0].port),
                                static_cast<uint32_t>(firstBits),
                                args.replay ? 1u : 0u};
    for (size_t i = 0; i < 9; ++i) {
        PutWord(bytes, 1096 + 4 * i, values[i]);
    }
    // Two triples follow, each a double 0, a double count − 1 and a word count; for example, N =
    // 64 gives 0.0, 63.0 and 64.
    PutDouble(bytes, 1136, 0.0);
    PutDouble(bytes, 1144, static_cast<double>(n) - 1.0);
    PutWord(bytes, 1152, n);
    PutDouble(bytes, 1160, 0.0);
    PutDouble(bytes, 1168, static_cast<double>(nrChn) - 1.0);
    PutWord(bytes, 1176, nrChn);
    return bytes;
}

std::vector<uint8_t> Block(uint32_t counter, uint32_t level, const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> block(kHeaderBytes + frame.size(), 0);
    // The byte sum wraps at 2^32; for example, the frame {1, 2, 3} gives 6.
    uint32_t sum = 0;
    for (uint8_t byte : frame) {
        sum += byte;
    }
    PutWord(block, 0, counter);
    PutWord(block, 4, level);
    PutWord(block, 8, sum);
    PutWord(block, 12, static_cast<uint32_t>(frame.size()));
    std::memcpy(block.data() + kHeaderBytes, frame.data(), frame.size());
    return block;
}

}  // namespace ExtensionSim
