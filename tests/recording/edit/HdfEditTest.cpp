// Attribute edits read only checked structure bytes: the library edits the image the file was
// vetted as and reads back what it wrote itself, whatever the file's bytes on disk turn into
// between the vet and the open, or while the file is open. An edit that would keep more written
// bytes than their bound fails whole, and says so.
#include "public/ServerReasonText.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfWriter.h"
#include "recording/edit/HdfWrittenBytes.h"
#include "recording/guard/HdfCheckedFile.h"
#include "recording/guard/HdfRecordingDriver.h"
#include "recording/guard/HdfVetting.h"
#include "support/InPlaceChanges.h"
#include "support/RecordingFixtures.h"
#include "support/RecordingFolder.h"
#include "support/ScriptedDisk.h"
#include "support/TakenName.h"
#include "support/VettingLimits.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kFile[] = "edit.h5";
constexpr char kProbe[] = "Probe";

// Where the only copy of `text` with its NUL lies in the file; npos when none or several.
size_t FindOnly(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string wanted(text.c_str(), text.size() + 1);
    const size_t found = bytes.find(wanted);
    return found != std::string::npos && bytes.find(wanted, found + 1) == std::string::npos
               ? found
               : std::string::npos;
}

// Bytes written into the file in place, as another program would.
bool Poke(const std::string& path, size_t at, const std::string& bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool done = descriptor >= 0 &&
                      ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
                          static_cast<ssize_t>(bytes.size());
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    return done;
}

class HdfEditTest : public RecordingFolder {
protected:
    void SetUp() override {
        RecordingFolder::SetUp();
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create(kFile, 1, 4, 1, {}, false, {}, true, true));
    }
    void TearDown() override {
        RecordingFolder::TearDown();
    }

    // The root attributes as a reader of the file sees them now; empty when refused.
    std::map<std::string, ConfigData> Attributes(const std::string& path) {
        HdfPropertyReader reader(true, path, Manager());
        return reader.IsOpened() ? reader.attributes : std::map<std::string, ConfigData>{};
    }
};

// A change on disk between the vet and the open, around the probe attribute's name. The edit
// finds the attribute as it was checked; its save finds the recording no longer the one the edit
// was made from, and saves nothing: the other program's change stays.
class ChangedBeforeTheOpen : public HdfEditTest,
                             public ::testing::WithParamInterface<InPlaceChanges::Change> {};

TEST_P(ChangedBeforeTheOpen, TheEditReadsTheCheckedBytesAndItsSaveIsRefused) {
    {
        HdfPropertyWriter writer(kFile, Manager());
        ASSERT_TRUE(writer.WriteAttribute(kProbe, ConfigData::Text("checked")));
        Reason error;
        ASSERT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
            << ServerReasonText::Fill(error);
    }
    const size_t at = FindOnly(kFile, kProbe);
    ASSERT_NE(at, std::string::npos);
    const InPlaceChanges::Change& change = GetParam();
    bool poked = false;
    const auto pokeBeforeOpen = [&] {
        poked = Poke(kFile, InPlaceChanges::Where(change, at, kProbe), change.bytes);
    };
    std::string poke;
    {
        HdfPropertyWriter writer(kFile, Manager(), HdfJournal::RealDisk(), pokeBeforeOpen);
        ASSERT_TRUE(poked);
        poke = ReadFile(kFile);
        ASSERT_EQ(ServerReasonText::Fill(writer.GetError()), "");
        EXPECT_TRUE(writer.ReplaceAttribute(kProbe, ConfigData::Text("checked"),
                                            ConfigData::Text("changed")));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error),
                  "The parameters couldn't be written: the recording changed while it was "
                  "edited; try again.");
    }
    EXPECT_TRUE(ReadFile(kFile) == poke);
}

// Edit A is saved between edit B's vet and B's save (another program's, with a manager of its
// own): B, made from the recording before A, saves nothing, and A's change stays.
TEST_F(HdfEditTest, ASaveMadeMeanwhileIsNeverOverwritten) {
    HdfManager other;
    std::string saved = "not run";
    const auto saveA = [&] {
        HdfPropertyWriter a(kFile, other);
        a.WriteAttribute("A", ConfigData::Text("saved meanwhile"));
        Reason error;
        a.Commit(error);
        saved = ServerReasonText::Fill(error);
    };
    {
        HdfPropertyWriter b(kFile, Manager(), HdfJournal::RealDisk(), saveA);
        ASSERT_EQ(ServerReasonText::Fill(b.GetError()), "");
        EXPECT_EQ(saved, "");
        EXPECT_TRUE(b.WriteAttribute("B", ConfigData::Text("made before A")));
        Reason error;
        EXPECT_EQ(b.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error),
                  "The parameters couldn't be written: the recording changed while it was "
                  "edited; try again.");
    }
    const auto attributes = Attributes(kFile);
    EXPECT_EQ(attributes.count("A"), 1u);
    EXPECT_EQ(attributes.count("B"), 0u);
}

INSTANTIATE_TEST_SUITE_P(HdfEditTest, ChangedBeforeTheOpen,
                         ::testing::ValuesIn(InPlaceChanges::Of(false)), InPlaceChanges::Named);

// While the file is open the library evicts what it wrote (a dataset's metadata, when the
// dataset is closed) and reads it again: it reads back its own writes and the checked bytes,
// never the file's bytes on disk, which another program made garbage meanwhile.
TEST_F(HdfEditTest, TheLibraryReadsBackItsOwnWritesNotTheDisk) {
    const int readable = ::open(kFile, O_RDONLY | O_CLOEXEC);
    const std::shared_ptr<const HdfCheckedFile> image = HdfVetting::Vet(readable);
    ::close(readable);
    ASSERT_TRUE(image);
    const int writable = ::open(kFile, O_RDWR | O_CLOEXEC);
    const uint64_t refused = HdfRecordingDriver::RefusedReads();
    HdfLock lock(Manager());
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    ASSERT_GE(H5Pset_evict_on_close(access, true), 0);
    ASSERT_TRUE(HdfRecordingDriver::UseForEditing(access, writable, image));
    ::close(writable);
    const hid_t file = H5Fopen(kFile, H5F_ACC_RDWR, access);
    H5Pclose(access);
    ASSERT_GE(file, 0);
    H5O_info_t header{};
    ASSERT_GE(H5Oget_info_by_name2(file, "Chn1", &header, H5O_INFO_BASIC, H5P_DEFAULT), 0);
    hid_t data = H5Dopen2(file, "Chn1", H5P_DEFAULT);
    ASSERT_GE(data, 0);
    const hid_t space = H5Screate(H5S_SCALAR);
    const int32_t value = 7;
    const hid_t attribute =
        H5Acreate2(data, kProbe, H5T_NATIVE_INT32, space, H5P_DEFAULT, H5P_DEFAULT);
    EXPECT_GE(H5Awrite(attribute, H5T_NATIVE_INT32, &value), 0);
    H5Aclose(attribute);
    H5Sclose(space);
    ASSERT_GE(H5Dclose(data), 0);
    ASSERT_GE(H5Fflush(file, H5F_SCOPE_LOCAL), 0);
    // Nothing of the edit is on disk yet.
    EXPECT_EQ(FindOnly(kFile, kProbe), std::string::npos);

    ASSERT_TRUE(Poke(kFile, header.addr, std::string(64, '\xff')));
    data = H5Dopen2(file, "Chn1", H5P_DEFAULT);
    ASSERT_GE(data, 0);
    EXPECT_GT(H5Aexists(data, kProbe), 0);
    H5Dclose(data);
    EXPECT_GE(H5Fclose(file), 0);
    EXPECT_EQ(HdfRecordingDriver::RefusedReads(), refused);
}

// Adding, removing or resizing an attribute stored densely needs the heap's records of free
// space, which the walk does not check: such an edit fails, says why, and leaves the file as it
// was (nothing of the half-done change reaches it). A value of the same size is written in place.
TEST_F(HdfEditTest, AnEditNeedingBytesNotCheckedSaysWhyAndLeavesTheFile) {
    std::vector<std::string> names;
    ASSERT_EQ(RecordingFixtures::MakeOtherLayouts(m_folder, names), "");
    const std::string path = m_folder + "/dense.h5";
    const ConfigData stored = Attributes(path).at("a123");
    ASSERT_EQ(stored.type, ConfigData::kTypeDoubleArray);  // five 64-bit integers
    ASSERT_EQ(stored.count, 5u);
    const ConfigData same = ConfigData::DoubleArray({0.5, 1.5, 2.5, 3.5, 4.5});
    const ConfigData longer = ConfigData::DoubleArray({0.5, 1.5, 2.5, 3.5, 4.5, 5.5});
    const std::function<bool(HdfPropertyWriter&)> refused[] = {
        [](HdfPropertyWriter& writer) {
            return writer.UpdateProperties({{"a123", ConfigData::Int(7)}});
        },
        [](HdfPropertyWriter& writer) { return writer.WriteAttribute("new", ConfigData::Int(7)); },
        [&](HdfPropertyWriter& writer) { return writer.ReplaceAttribute("a123", stored, longer); },
    };
    const std::string before = ReadFile(path);
    for (const auto& edit : refused) {
        HdfPropertyWriter writer(path, Manager());
        ASSERT_EQ(ServerReasonText::Fill(writer.GetError()), "");
        EXPECT_FALSE(edit(writer));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error),
                  "The edit needs the recording's records of free space, which this program does "
                  "not check (HDF5's newest format keeps them for many attributes): values can be "
                  "changed in place, but attributes cannot be added, removed or resized.");
    }
    EXPECT_TRUE(ReadFile(path) == before);
    {
        HdfPropertyWriter writer(path, Manager());
        EXPECT_TRUE(writer.ReplaceAttribute("a123", stored, same));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
            << ServerReasonText::Fill(error);
    }
    EXPECT_EQ(Attributes(path).at("a123").data, same.data);
}

// Edits that may keep 512 KiB of what they write.
class BoundedEdits : public HdfEditTest {
protected:
    static constexpr uint64_t kMax = 512 << 10;
    BoundedEdits() { m_vetting = &m_vetter; }

    struct Limits : VettingLimits {
        Limits() { editBytes = kMax; }
    };
    Limits m_limits;
    HdfVetting::Vetter m_vetter{m_limits};
};

// An edit past the bound of written bytes kept fails whole and says so; a smaller one is saved.
TEST_F(BoundedEdits, AnEditPastTheBoundOfWrittenBytesFailsWhole) {
    const std::string value(60000, 'v');
    const std::string before = ReadFile(kFile);
    size_t written = 0;
    {
        HdfPropertyWriter writer(kFile, Manager());
        ASSERT_EQ(ServerReasonText::Fill(writer.GetError()), "");
        while (written <= kMax / value.size() &&
               writer.WriteAttribute("big" + std::to_string(written), ConfigData::Text(value))) {
            ++written;
        }
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error),
                  "The edit would write more than one edit may: 512 KiB.");
    }
    EXPECT_GE(written, kMax / value.size() - 2);
    EXPECT_LE(written, kMax / value.size());
    EXPECT_TRUE(ReadFile(kFile) == before);
    {
        HdfPropertyWriter writer(kFile, Manager());
        EXPECT_TRUE(writer.WriteAttribute("big", ConfigData::Text(value)));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
            << ServerReasonText::Fill(error);
    }
    EXPECT_EQ(Attributes(kFile).at("big").data, value);
}

// The driver edits only the very file it is handed with its image, and a read-only open of it
// cannot write.
TEST_F(HdfEditTest, AnEditOpensOnlyTheVettedFileForWriting) {
    std::filesystem::copy_file(kFile, "other.h5");
    const int readable = ::open(kFile, O_RDONLY | O_CLOEXEC);
    const std::shared_ptr<const HdfCheckedFile> image = HdfVetting::Vet(readable);
    ASSERT_TRUE(image);
    struct Handed {
        const char* name;
        const char* path;
        int flags;
        bool editing;
        bool opens;
    };
    const Handed cases[] = {
        {"the vetted file", kFile, O_RDWR, true, true},
        {"another file", "other.h5", O_RDWR, true, false},
        {"the vetted file read-only", kFile, O_RDONLY, true, false},
        {"the vetted file to a reading open", kFile, O_RDWR, false, false},
    };
    for (const Handed& c : cases) {
        const int descriptor = ::open(c.path, c.flags | O_CLOEXEC);
        HdfLock lock(Manager());
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        const bool set =
            c.editing ? HdfRecordingDriver::UseForEditing(access, descriptor, image) != nullptr
                      : HdfRecordingDriver::Use(access, descriptor, image);
        hid_t file = -1;
        if (set) {
            file = H5Fopen(kFile, H5F_ACC_RDWR, access);
        }
        EXPECT_EQ(file >= 0, c.opens) << c.name;
        if (file >= 0) {
            H5Fclose(file);
        }
        H5Pclose(access);
        ::close(descriptor);
    }
    ::close(readable);
}

// An edit replaces the values its dialog showed, read before the edit opened. A recording
// swapped since, in place (another program saved another value) or by another file renamed over
// it, is not edited unseen: the edit says that the recording changed, and leaves it as it is. A
// value of another form than the one shown is one the edit cannot judge, and is replaced.
TEST_F(HdfEditTest, AnEditOfValuesShownBeforeTheRecordingWasSwappedSaysItChanged) {
    const auto make = [this](const std::string& path, double gain) {
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create(path, 1, 4, 1, {{"Gain", ConfigData::Double(gain)}}, false, {},
                                  true, true));
    };
    const ConfigData shown = ConfigData::Double(1.5);
    const ConfigData typed = ConfigData::Double(9.0);
    const std::string changed =
        "The parameters couldn't be written: the recording changed since its values were shown; "
        "try again.";
    struct Swap {
        const char* name;
        std::function<void(const std::string& path)> swap;
    };
    const Swap swaps[] = {
        {"InPlace",
         [&](const std::string& path) {
             HdfPropertyWriter other(path, Manager());
             EXPECT_TRUE(other.ReplaceAttribute("Gain", shown, ConfigData::Double(2.5)));
             Reason error;
             EXPECT_EQ(other.Commit(error), KorvantePublic::EditOutcome::kSaved)
                 << ServerReasonText::Fill(error);
         }},
        {"ByRename",
         [&](const std::string& path) {
             make("other.h5", 3.5);
             std::filesystem::rename("other.h5", path);
         }},
    };
    for (const Swap& c : swaps) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(c.name) + ".h5";
        make(path, 1.5);
        ASSERT_EQ(Attributes(path).at("Gain").doubleValue, shown.doubleValue);
        c.swap(path);
        const std::string swapped = ReadFile(path);
        HdfPropertyWriter writer(path, Manager());
        EXPECT_FALSE(writer.ReplaceAttribute("Gain", shown, typed));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error), changed);
        EXPECT_TRUE(ReadFile(path) == swapped);
    }
    // The value shown is there: saved.
    make("kept.h5", 1.5);
    {
        HdfPropertyWriter writer("kept.h5", Manager());
        EXPECT_TRUE(writer.ReplaceAttribute("Gain", shown, typed));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kSaved)
            << ServerReasonText::Fill(error);
    }
    EXPECT_EQ(Attributes("kept.h5").at("Gain").doubleValue, typed.doubleValue);
}

// An edit bound to the recording its dialog read is saved only into that very file. Another
// file put at its name since (renamed over it, or copied there once it was removed, taking its
// inode number where the file system gives it again) refuses every kind of edit: one that only
// adds an attribute, one that replaces a value the other file holds too, or holds as float32. A
// change in
// place (another file's bytes written over it) refuses Manage Properties' edit, bound to the file
// as read, whatever it adds or replaces, while a level's Save writes over what the file holds.
// What is refused leaves the file at the name as it is.
TEST_F(HdfEditTest, ABoundEditIsSavedOnlyIntoTheFileItsDialogRead) {
    using KorvantePublic::EditBinding;
    const auto make = [this](const std::string& path) {
        HdfWriter writer(Manager());
        ASSERT_TRUE(writer.Create(path, 1, 4, 1, {{"Gain", ConfigData::Double(1.5)}}, false, {},
                                  true, true));
    };
    // Gain as h5py writes a float32: the value the dialog showed, in another form.
    const auto asFloat32 = [this](const std::string& path) {
        HdfLock lock(Manager());
        const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        ASSERT_GE(H5Adelete(file, "Gain"), 0);
        const hsize_t one = 1;
        const hid_t space = H5Screate_simple(1, &one, nullptr);
        const hid_t attribute =
            H5Acreate2(file, "Gain", H5T_IEEE_F32LE, space, H5P_DEFAULT, H5P_DEFAULT);
        const float gain = 1.5f;
        EXPECT_GE(H5Awrite(attribute, H5T_NATIVE_FLOAT, &gain), 0);
        H5Aclose(attribute);
        H5Sclose(space);
        EXPECT_GE(H5Fclose(file), 0);
    };
    enum class Swap { kNone, kRenamedOver, kRenamedOverFloat32, kWrittenOver, kDeletedAndCopied };
    const auto swap = [&](Swap how, const std::string& path) {
        if (how == Swap::kNone) {
            return;
        }
        make("other.h5");
        if (how == Swap::kRenamedOverFloat32) {
            asFloat32("other.h5");
        }
        if (how == Swap::kWrittenOver) {
            std::filesystem::copy_file("other.h5", path,
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove("other.h5");
        } else if (how == Swap::kDeletedAndCopied) {
            TakenName::DeleteAndCopy("other.h5", path);
            std::filesystem::remove("other.h5");
        } else {
            std::filesystem::rename("other.h5", path);
        }
    };
    struct Edit {
        const char* name;
        EditBinding binding;
        std::function<bool(HdfPropertyWriter&)> edit;
    };
    const Edit add{"AddsNote", EditBinding::kFileAsRead, [](HdfPropertyWriter& writer) {
                       return writer.WriteAttribute("Note", ConfigData::Text("added"));
                   }};
    const Edit replace{"ReplacesGain", EditBinding::kFileAsRead, [](HdfPropertyWriter& writer) {
                           return writer.ReplaceAttribute("Gain", ConfigData::Double(1.5),
                                                          ConfigData::Double(9.0));
                       }};
    const Edit level{"LevelSave", EditBinding::kFile, [](HdfPropertyWriter& writer) {
                         return writer.UpdateProperties({{"Gain", ConfigData::Double(9.0)}});
                     }};
    const std::string other =
        "The parameters couldn't be written: another file has taken the recording's name since "
        "its values were shown; try again.";
    const std::string changed =
        "The parameters couldn't be written: the recording changed since its values were shown; "
        "try again.";
    const struct {
        const char* name;
        Swap swap;
        const Edit& edit;
        std::string said;  // "" where saved
    } cases[] = {
        {"Unchanged", Swap::kNone, add, ""},
        {"Unchanged", Swap::kNone, replace, ""},
        {"Unchanged", Swap::kNone, level, ""},
        {"RenamedOver", Swap::kRenamedOver, add, other},
        {"RenamedOver", Swap::kRenamedOver, replace, other},
        {"RenamedOver", Swap::kRenamedOver, level, other},
        {"RenamedOverFloat32", Swap::kRenamedOverFloat32, add, other},
        {"RenamedOverFloat32", Swap::kRenamedOverFloat32, replace, other},
        {"RenamedOverFloat32", Swap::kRenamedOverFloat32, level, other},
        {"WrittenOver", Swap::kWrittenOver, add, changed},
        {"WrittenOver", Swap::kWrittenOver, replace, changed},
        {"WrittenOver", Swap::kWrittenOver, level, ""},
        {"DeletedAndCopied", Swap::kDeletedAndCopied, add, other},
        {"DeletedAndCopied", Swap::kDeletedAndCopied, replace, other},
        {"DeletedAndCopied", Swap::kDeletedAndCopied, level, other},
    };
    for (const auto& c : cases) {
        const std::string path = std::string(c.name) + c.edit.name + ".h5";
        SCOPED_TRACE(path);
        make(path);
        // Its times an hour back: a change within one tick of the clock still shows.
        const auto written = std::filesystem::last_write_time(path);
        std::filesystem::last_write_time(path, written - std::chrono::hours(1));
        FileIdentity read;
        {
            HdfPropertyReader reader(true, path, Manager());
            ASSERT_TRUE(reader.IsOpened());
            read = reader.FileRead();
        }
        swap(c.swap, path);
        const std::string before = ReadFile(path);
        HdfPropertyWriter writer(path, Manager());
        ASSERT_EQ(ServerReasonText::Fill(writer.GetError()), "");
        writer.Bind(read, c.edit.binding);
        c.edit.edit(writer);
        Reason error;
        EXPECT_EQ(writer.Commit(error), c.said.empty() ? KorvantePublic::EditOutcome::kSaved
                                                       : KorvantePublic::EditOutcome::kRefused);
        EXPECT_EQ(ServerReasonText::Fill(error), c.said);
        if (!c.said.empty()) {
            EXPECT_TRUE(ReadFile(path) == before);
        }
    }
}

// A save whose journal's cut cannot be synced is in the recording, but not confirmed as saved:
// told apart from a refusal, with the system's words; the next open settles the journal it left.
TEST_F(HdfEditTest, ASaveNotConfirmedIsToldApartFromARefusal) {
    bool cut = false;
    bool failed = false;
    ScriptedDisk disk([&](const DiskStep& step) {
        cut =
            cut || (step.kind == DiskStep::Kind::kResize && step.file == DiskStep::File::kJournal);
        if (cut && !failed && step.kind == DiskStep::Kind::kSync &&
            step.file == DiskStep::File::kJournal) {
            failed = true;
            return EIO;
        }
        return 0;
    });
    {
        HdfPropertyWriter writer(kFile, Manager(), disk);
        ASSERT_TRUE(writer.WriteAttribute("Note", ConfigData::Text("kept")));
        Reason error;
        EXPECT_EQ(writer.Commit(error), KorvantePublic::EditOutcome::kUnconfirmed);
        EXPECT_EQ(ServerReasonText::Fill(error),
                  "The edit could not be confirmed as saved: " + std::string(kFile) +
                      "-journal could not be synced once it was cut (Input/output error): the "
                      "edit is in the recording, but a power cut may still undo it; the next open "
                      "settles it.");
    }
    EXPECT_TRUE(std::filesystem::exists(std::string(kFile) + "-journal"));
    EXPECT_EQ(Attributes(kFile).at("Note").data, "kept");
    EXPECT_FALSE(std::filesystem::exists(std::string(kFile) + "-journal"));
}

}  // namespace
