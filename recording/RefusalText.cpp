/*
 * Turns a RecordingRefusal into an English clause. Reason switches on the refusal's kind and fills
 * fixed forms with its first, second, text and detail fields, and CouldNotOpen wraps that clause
 * in the whole message. Byte counts travel as Size values: Decimal and Sizes choose decimal units
 * for file sizes, Bound the largest binary unit that divides a limit evenly, and Words prints
 * either. The form tables are indexed through FormOf, which clamps to the last form, and the
 * attribute or dataset names placed in them pass through Name.
 */
#include "recording/RefusalText.h"

#include "platform/SettingsLines.h"
#include "recording/HdfNames.h"
#include "recording/HdfPropertyReader.h"
#include "recording/edit/HdfJournal.h"

#include <cstdio>
#include <vector>

namespace RefusalText {

namespace {

using Kind = RecordingRefusal::Kind;

struct Unit {
    uint64_t bytes;
    const char* name;
};

// Both tables run from the largest unit down, so the first unit that the count reaches is the one
// chosen.
constexpr Unit kDecimal[] = {{1000000000, "GB"}, {1000000, "MB"}, {1000, "kB"}};
constexpr Unit kBinary[] = {
    {uint64_t{1} << 30, "GiB"}, {uint64_t{1} << 20, "MiB"}, {uint64_t{1} << 10, "KiB"}};

Size InBytes(uint64_t bytes) {
    // Whole bytes, shown without decimals.
    return Size{static_cast<double>(bytes), 0, "bytes"};
}

Size Decimal(uint64_t bytes, int decimals) {
    for (const Unit& unit : kDecimal) {
        // E.g. 1500000 with one decimal gives 1.5 MB; anything under 1000 falls through to plain
        // bytes.
        if (bytes >= unit.bytes) {
            return Size{static_cast<double>(bytes) / static_cast<double>(unit.bytes), decimals,
                        unit.name};
        }
    }
    return InBytes(bytes);
}

std::string Figure(const RecordingRefusal& refusal) {
    // The refusal's first field holds the limit, shown as a binary bound such as 64 KiB.
    return Words(Bound(refusal.first));
}

// The bound, and the attribute beyond it where the refusal names one.
std::string FigureOf(const RecordingRefusal& refusal) {
    return Figure(refusal) +
           (refusal.text.empty() ? "" : " (the attribute \"" + refusal.text + "\")");
}

// The form of `first` among `forms`, the last for one beyond them.
template <size_t count>
const char* FormOf(const char* const (&forms)[count], uint64_t first) {
    // A first at or beyond the table size selects the last entry; e.g. first 7 with five forms
    // picks index 4.
    return forms[first < count ? first : count - 1];
}

}  // namespace

// %1 is the version attribute; in the first form %2 is the file's value and %3 the version text a
// recording carries.
const char* const kVersionForms[2] = {
    "%1 holds \"%2\"; a recording holds the version text \"%3\".",
    "it holds no %1, and its channels are rows; a recording holds the version text \"%2\".",
};
// %2 is refusal.second, read as a signed 32-bit number.
const char* const kGeometryForms[5] = {
    "it holds no %1; a recording holds it as an array of one int32 of at least 1.",
    "%1 is not an array of one int32; a recording holds it as an array of one int32 of at least "
    "1.",
    "%1 holds %2; a recording holds it as an array of one int32 of at least 1.",
    "its N, NrChn and Mult give frames of more than 4 GiB; a recording's frames take at most "
    "4 GiB.",
    "%1 holds %2, more than the samples of its result; a recording splits a result into rows of "
    "at least one sample.",
};
const char* const kElementForms[3] = {
    "%1 holds %2; a recording holds its channels as int16.",
    "%1 holds %2; a recording holds its stored results as int16.",
    "%1 holds %2; a recording holds its timestamps as uint64.",
};
// %2 here is refusal.second as an unsigned decimal.
const char* const kDatasetForms[6] = {
    "it holds no %1; a recording holds a dataset for each of its NrChn channels.",
    "%1 does not hold rows of %2 values, as a recording holds it there.",
    "%1 holds other rows than Chn1; a recording's channels hold the same rows.",
    "%1 holds fewer rows than one frame of %2 chirps; a recording holds whole frames.",
    "%1 holds fewer rows than the first dataset of its result; a recording holds the same rows "
    "in each.",
    "%1 does not store its first rows; a recording stores the rows it declares.",
};

void Sizes(uint64_t a, uint64_t b, Size& first, Size& second) {
    // Each pass redoes both sizes with one more decimal and stops once the texts differ; e.g.
    // 1234000000 and 1236000000 both read 1.2 GB at one decimal, but 1.23 GB and 1.24 GB at two.
    for (int decimals = 1; decimals <= 3; ++decimals) {
        first = Decimal(a, decimals);
        second = Decimal(b, decimals);
        if (Words(first) != Words(second)) {
            return;
        }
    }
    // Still equal at three decimals, so exact byte counts are the only way left to tell them
    // apart.
    first = InBytes(a);
    second = InBytes(b);
}

Size Bound(uint64_t bytes) {
    for (const Unit& unit : kBinary) {
        // Only an even division qualifies: 65536 gives 64 KiB, 3 MiB plus 1 KiB gives 3073 KiB,
        // and 1536 falls back to 1536 bytes.
        if (bytes >= unit.bytes && bytes % unit.bytes == 0) {
            return Size{static_cast<double>(bytes / unit.bytes), 0, unit.name};
        }
    }
    return InBytes(bytes);
}

std::string Words(const Size& size) {
    char text[64];
    // %.*f takes its precision from size.decimals; snprintf truncates instead of writing past the
    // 64-byte buffer.
    std::snprintf(text, sizeof text, "%.*f %s", size.decimals, size.value, size.unit);
    return text;
}

std::string Reason(const RecordingRefusal& refusal) {
    // The decimal text of first, for the kinds whose limit is a plain count, a number of seconds
    // or a number of MiB.
    const std::string number = std::to_string(refusal.first);
    switch (refusal.kind) {
        case Kind::kNone:
            return std::string();
        case Kind::kText:
            return refusal.text;
        case Kind::kStructure:
            return "it holds " + refusal.text + ".";
        case Kind::kNotHdf5:
            return "it is not an HDF5 file.";
        case Kind::kCutShort: {
            Size end;
            Size said;
            // first is where the file actually ends and second the size its superblock declares;
            // Sizes keeps the two from reading alike.
            Sizes(refusal.first, refusal.second, end, said);
            return "it ends at " + Words(end) + " where its superblock says " + Words(said) + ".";
        }
        case Kind::kAttributeValue:
            return "it holds an attribute value larger than a recording may: " + FigureOf(refusal) +
                   ".";
        case Kind::kAttributeValues:
            return "it holds more attribute values than a recording may: " + Figure(refusal) + ".";
        case Kind::kAttributeType:
            return "it holds an attribute whose name and datatype take more than a recording's "
                   "may: " +
                   FigureOf(refusal) + ".";
        case Kind::kAttributeTypes:
            return "its attribute names and datatypes take more than a recording's may: " +
                   Figure(refusal) + ".";
        case Kind::kLinks:
            return "it holds more links in one group than a recording may: " + number + ".";
        case Kind::kAttributes:
            return "it holds more attributes on one object than a recording may: " + number + ".";
        case Kind::kObjects:
            return "it holds more objects than a recording may: " + number + ".";
        case Kind::kStructureBytes:
            return "its structures take more room than a recording's may: " + Figure(refusal) + ".";
        case Kind::kLibraryFailed:
            return "the HDF5 library failed on it.";
        case Kind::kProcessorTime:
            return "the HDF5 library took more than " + number + " s of processor time on it.";
        case Kind::kCheckTime:
            return "its check took longer than " + number +
                   " s; it is checked again at its next open.";
        case Kind::kCheckInterrupted:
            return "its check was interrupted; it is checked again at its next open.";
        case Kind::kNoChecker:
            return "it could not be checked: korvante-hdfcheck did not start.";
        case Kind::kShortOfMemory:
            return "this program ran short of memory or file descriptors for it; try again later.";
        case Kind::kOverBudget:
            return "the recordings open now take all of the " + number +
                   " MiB kept for checked recordings; try again once one of them is closed.";
        case Kind::kChanged:
            return "it changed while it was checked; try again.";
        case Kind::kUnreadable:
            return "the HDF5 library could not read it.";
        case Kind::kOutside:
            return "its data lives outside the file.";
        case Kind::kReadFailed:
            return "a read of it failed (" + refusal.text + ").";
        case Kind::kLocked:
            return HdfJournal::kLocked;
        case Kind::kForeignLink:
            return "it is reached through a link of user " + refusal.text +
                   " in a folder other users may write, and the server follows such a link only "
                   "where its own user, the folder's owner or root made it.";
        case Kind::kTextAttribute:
            // first 0 marks variable-length text, and any other value a different type.
            return Name(refusal.text) +
                   (refusal.first == 0 ? " is text of variable length" : " is of another type") +
                   "; a recording holds it as fixed-length text.";
        case Kind::kHeaderBlock:
            return "it holds an object header block larger than a recording's may: " +
                   Figure(refusal) + ".";
        case Kind::kVersion:
            // first 0 means the version attribute exists with other text; any other value means it
            // is absent.
            return refusal.first == 0
                       ? Fill(kVersionForms[0], {HdfNames::kVersionAttribute, Name(refusal.text),
                                                 HdfPropertyReader::kCurrentVersion})
                       : Fill(kVersionForms[1],
                              {HdfNames::kVersionAttribute, HdfPropertyReader::kCurrentVersion});
        case Kind::kGeometry:
            // second is narrowed to its low 32 bits and read as signed, so 4294967295 prints as
            // -1.
            return Fill(
                FormOf(kGeometryForms, refusal.first),
                {Name(refusal.text),
                 std::to_string(static_cast<int32_t>(static_cast<uint32_t>(refusal.second)))});
        case Kind::kElementType:
            return Fill(FormOf(kElementForms, refusal.first), {Name(refusal.text), refusal.detail});
        case Kind::kDataset:
            return Fill(FormOf(kDatasetForms, refusal.first),
                        {Name(refusal.text), std::to_string(refusal.second)});
    }
    // Reached for a kind value outside the listed enumerators, which gives an empty reason just as
    // kNone does.
    return std::string();
}

std::string Fill(const char* form, const std::vector<std::string>& parts) {
    // One pass: a part may itself hold "%2".
    std::string filled;
    for (const char* c = form; *c != '\0'; ++c) {
        // Digits 1 to 9 map to parts 0 to 8. Any other character, and a placeholder with no
        // matching part, gives an index past the end and is copied as it stands. A lone % at the
        // end only compares the terminator.
        const size_t index = c[0] == '%' && c[1] >= '1' && c[1] <= '9'
                                 ? static_cast<size_t>(c[1] - '1')
                                 : parts.size();
        if (index < parts.size()) {
            filled += parts[index];
            // Skips the digit, so the loop's own increment moves past the whole placeholder.
            ++c;
        } else {
            filled += *c;
        }
    }
    return filled;
}

std::string Name(const std::string& name) {
    constexpr size_t kShown = 100;
    const std::string shown = SettingsLines::Printable(name);
    // Printable runs first, then the cap; e.g. a 150-character name shows its first 100 characters
    // followed by "...".
    return shown.size() <= kShown ? shown : shown.substr(0, kShown) + "...";
}

std::string CouldNotOpen(const std::string& path, const RecordingRefusal& refusal) {
    const std::string reason = Reason(refusal);
    // An empty reason, as for kNone, gives the message that ends in a period without a colon.
    return reason.empty() ? "File " + path + " couldn't be opened."
                          : "File " + path + " couldn't be opened: " + reason;
}

}  // namespace RefusalText
