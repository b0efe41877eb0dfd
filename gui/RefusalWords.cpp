/*
 * Puts the refusals of recordings, edits and conversions into the window's language. Reason builds
 * the translated form of a structured refusal from its kind and figures. Edit, Conversion and
 * Clause take English text: they try known forms in a fixed order, turn each form into an anchored
 * pattern with Match, and fill the form's translation with the captured parts. Text that no form
 * matches is returned as it is. The tables hold English source texts marked with
 * QT_TRANSLATE_NOOP, so they are translated only when Translated looks them up under the matching
 * context.
 */
#include "gui/RefusalWords.h"

#include "recording/HdfNames.h"
#include "recording/HdfPropertyReader.h"
#include "recording/HdfPropertyWriter.h"
#include "recording/HdfUpdater.h"
#include "recording/RefusalText.h"
#include "recording/edit/HdfJournal.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <iterator>

namespace RefusalWords {

namespace {

using Kind = RecordingRefusal::Kind;

// The contexts of the translations: the window's reasons, the edit writer's texts and the
// conversion's.
constexpr const char* kReasonContext = "Gui";
// A text is found only under the context it was marked in: kInTheWay is marked under
// "HdfPropertyWriter", so its lookups must use kEditContext.
constexpr const char* kEditContext = "HdfPropertyWriter";
constexpr const char* kConversionContext = "HdfUpdater";

// The English form of each reason with its figures as "%1" and "%2": the very words the server
// says (RefusalText), which the window's translations are made of.
struct Form {
    Kind kind;
    const char* text;
};

// FormOf searches this table in order, so only the first entry of a kind is ever used. ClauseOf
// also matches free text against these English forms to recognise a reason.
const Form kForms[] = {
    {Kind::kStructure, QT_TRANSLATE_NOOP("Gui", "it holds %1.")},
    {Kind::kNotHdf5, QT_TRANSLATE_NOOP("Gui", "it is not an HDF5 file.")},
    {Kind::kCutShort, QT_TRANSLATE_NOOP("Gui", "it ends at %1 where its superblock says %2.")},
    {Kind::kAttributeValue,
     QT_TRANSLATE_NOOP("Gui", "it holds an attribute value larger than a recording may: %1.")},
    {Kind::kAttributeValues,
     QT_TRANSLATE_NOOP("Gui", "it holds more attribute values than a recording may: %1.")},
    {Kind::kAttributeType,
     QT_TRANSLATE_NOOP("Gui",
                       "it holds an attribute whose name and datatype take more than a "
                       "recording's may: %1.")},
    {Kind::kAttributeTypes,
     QT_TRANSLATE_NOOP("Gui",
                       "its attribute names and datatypes take more than a recording's may: %1.")},
    {Kind::kLinks,
     QT_TRANSLATE_NOOP("Gui", "it holds more links in one group than a recording may: %1.")},
    {Kind::kAttributes,
     QT_TRANSLATE_NOOP("Gui", "it holds more attributes on one object than a recording may: %1.")},
    {Kind::kObjects, QT_TRANSLATE_NOOP("Gui", "it holds more objects than a recording may: %1.")},
    {Kind::kStructureBytes,
     QT_TRANSLATE_NOOP("Gui", "its structures take more room than a recording's may: %1.")},
    {Kind::kLibraryFailed, QT_TRANSLATE_NOOP("Gui", "the HDF5 library failed on it.")},
    {Kind::kProcessorTime,
     QT_TRANSLATE_NOOP("Gui", "the HDF5 library took more than %1 s of processor time on it.")},
    {Kind::kCheckTime,
     QT_TRANSLATE_NOOP("Gui",
                       "its check took longer than %1 s; it is checked again at its next open.")},
    {Kind::kCheckInterrupted,
     QT_TRANSLATE_NOOP("Gui", "its check was interrupted; it is checked again at its next open.")},
    {Kind::kNoChecker,
     QT_TRANSLATE_NOOP("Gui", "it could not be checked: korvante-hdfcheck did not start.")},
    {Kind::kShortOfMemory,
     QT_TRANSLATE_NOOP("Gui",
                       "this program ran short of memory or file descriptors for it; try again "
                       "later.")},
    {Kind::kOverBudget,
     QT_TRANSLATE_NOOP("Gui",
                       "the recordings open now take all of the %1 MiB kept for checked "
                       "recordings; try again once one of them is closed.")},
    {Kind::kChanged, QT_TRANSLATE_NOOP("Gui", "it changed while it was checked; try again.")},
    {Kind::kUnreadable, QT_TRANSLATE_NOOP("Gui", "the HDF5 library could not read it.")},
    {Kind::kOutside, QT_TRANSLATE_NOOP("Gui", "its data lives outside the file.")},
    {Kind::kReadFailed, QT_TRANSLATE_NOOP("Gui", "a read of it failed (%1).")},
    {Kind::kLocked, QT_TRANSLATE_NOOP("Gui", "another program holds a lock on it.")},
    {Kind::kForeignLink,
     QT_TRANSLATE_NOOP("Gui",
                       "it is reached through a link of user %1 in a folder other users may write, "
                       "and the server follows such a link only where its own user, the folder's "
                       "owner or root made it.")},
    {Kind::kHeaderBlock,
     QT_TRANSLATE_NOOP("Gui",
                       "it holds an object header block larger than a recording's may: %1.")},
};

// The forms of an attribute that is not the fixed-length text a recording holds, by its form.
const char* const kTextForms[] = {
    QT_TRANSLATE_NOOP("Gui",
                      "%1 is text of variable length; a recording holds it as fixed-length text."),
    QT_TRANSLATE_NOOP("Gui", "%1 is of another type; a recording holds it as fixed-length text."),
};

// The forms of a reason that names the attribute beyond the bound ("%2").
const Form kNamedForms[] = {
    {Kind::kAttributeValue,
     QT_TRANSLATE_NOOP("Gui",
                       "it holds an attribute value larger than a recording may: %1 (the "
                       "attribute \"%2\").")},
    {Kind::kAttributeType,
     QT_TRANSLATE_NOOP("Gui",
                       "it holds an attribute whose name and datatype take more than a "
                       "recording's may: %1 (the attribute \"%2\").")},
};

// The forms of the reasons that say what a recording holds where a file holds something else
// (RefusalText's, by the refusal's `first`), and of a dataset not in the chunks a reader reads
// ("%1" its name).
struct Forms {
    // `forms` points at `count` entries; HeldForm clamps the refusal's `first` into that range.
    Kind kind;
    const char* const* forms;
    size_t count;
};
const Forms kHeldForms[] = {
    {Kind::kVersion, RefusalText::kVersionForms, std::size(RefusalText::kVersionForms)},
    {Kind::kGeometry, RefusalText::kGeometryForms, std::size(RefusalText::kGeometryForms)},
    {Kind::kElementType, RefusalText::kElementForms, std::size(RefusalText::kElementForms)},
    {Kind::kDataset, RefusalText::kDatasetForms, std::size(RefusalText::kDatasetForms)},
};
// Used only to recognise free text in ClauseOf; Reason has no kind that picks one of these.
const char* const kChunkForms[] = {
    QT_TRANSLATE_NOOP("Gui", "%1 is not stored in chunks."),
    QT_TRANSLATE_NOOP("Gui", "%1 is not stored in chunks of whole rows."),
    QT_TRANSLATE_NOOP("Gui", "%1 is stored in chunks of more than 4 frames and 1 MiB."),
};

// `form` with its "%1" ... filled from `parts` in one pass; a form may take fewer of them.
QString FillParts(const QString& form, const QStringList& parts) {
    // One pass means a part that itself holds "%2" is copied, not filled again. A "%" not followed
    // by a digit from 1 to parts.size() is copied as a plain character. Only one digit is read, so
    // "%12" becomes part 0 followed by "2". Example: "%1 is not stored in chunks." with {"frames"}
    // gives "frames is not stored in chunks.".
    QString filled;
    for (int i = 0; i < form.size(); ++i) {
        const int part =
            form[i] == QLatin1Char('%') && i + 1 < form.size() ? form[i + 1].digitValue() - 1 : -1;
        if (part >= 0 && part < parts.size()) {
            filled += parts[part];
            ++i;
        } else {
            filled += form[i];
        }
    }
    return filled;
}

// The form of a reason of those kinds; nullptr for another kind.
const char* HeldForm(const RecordingRefusal& refusal) {
    for (const Forms& forms : kHeldForms) {
        if (forms.kind == refusal.kind) {
            // A `first` past the table picks its last form: with three forms, a `first` of 7 takes
            // forms[2].
            return forms.forms[refusal.first < forms.count ? refusal.first : forms.count - 1];
        }
    }
    return nullptr;
}

// A refused edit lists this many of the changes still to be written, each name cut to this many
// characters.
constexpr int kListedChanges = 5;
// Both bounds are used by Changes.
constexpr int kListedNameCharacters = 40;

// The journal's words for a file of its name that is no journal of its own.
const char* const kInTheWay = QT_TRANSLATE_NOOP("HdfPropertyWriter", "%1 is in the way.");

// The conversion's reasons, with their figures and names as "%1" to "%3".
const char* const kConversionForms[] = {
    HdfUpdater::kSourceWritten, HdfUpdater::kSourceEdited,     HdfUpdater::kSourceUnopened,
    HdfUpdater::kUnversioned,   HdfUpdater::kRawUnreadable,    HdfUpdater::kNoFrame,
    HdfUpdater::kRawTooLarge,   HdfUpdater::kCameraUnreadable, HdfUpdater::kShortOfMemory,
    HdfUpdater::kTargetInvalid, HdfUpdater::kTargetTaken,      HdfUpdater::kTargetNotCreated,
    HdfUpdater::kRawNotRead,    HdfUpdater::kCameraNotRead,    HdfUpdater::kResultNotRead,
    HdfUpdater::kRawShort,      HdfUpdater::kCameraShort,      HdfUpdater::kResultShort,
    HdfUpdater::kNotWritten};

// Texts of the writer a reason follows after a colon (HdfPropertyWriter::Because).
const char* const kLeads[] = {HdfPropertyWriter::kOpenFailed, HdfPropertyWriter::kWriteFailed,
                              HdfPropertyWriter::kNotChecked, HdfPropertyWriter::kServerRefuses,
                              HdfPropertyWriter::kNotConfirmed};

// QCoreApplication::translate returns the source text when no translation exists. ClauseOf and
// Edit rely on that: a result equal to the input means the text is not known whole.
QString Translated(const char* context, const char* text) {
    return QCoreApplication::translate(context, text);
}

// A size in the window's language: its numbers as the language writes them.
QString SizeWords(const RefusalText::Size& size) {
    // Only the unit "bytes" is translated; any other unit is shown as given. The value is written
    // with size.decimals fixed decimals in the current locale's digits and separators.
    const QString unit = std::strcmp(size.unit, "bytes") == 0 ? Translated(kReasonContext, "bytes")
                                                              : QString::fromLatin1(size.unit);
    return QLocale().toString(size.value, 'f', size.decimals) + QLatin1Char(' ') + unit;
}

// With `named`, the form that names the attribute is preferred, falling back to the plain one. A
// kind with no entry in kForms gets an empty form; Reason does not use it for those kinds.
QString FormOf(Kind kind, bool named = false) {
    if (named) {
        for (const Form& form : kNamedForms) {
            if (form.kind == kind) {
                return Translated(kReasonContext, form.text);
            }
        }
    }
    for (const Form& form : kForms) {
        if (form.kind == kind) {
            return Translated(kReasonContext, form.text);
        }
    }
    return QString();
}

// The parts of `text` that stand for "%1" to "%3" of `form`, in their order; false when
// `text` is not made of `form`.
bool Match(const QString& form, const QString& text, QStringList& parts) {
    // escape turns "%" into "\%" and leaves digits alone, so each "\%1" to "\%3" marks a spot to
    // replace with a greedy capture. Example: "it ends at %1 where its superblock says %2."
    // applied to "it ends at 5 bytes where its superblock says 9 bytes." captures "5 bytes" and "9
    // bytes". The figures stay exactly as the English text wrote them.
    QString pattern = QRegularExpression::escape(form);
    for (const char* number : {"1", "2", "3"}) {
        pattern.replace(QStringLiteral("\\%") + QLatin1String(number), QStringLiteral("(.+)"));
    }
    // The whole text must match; DotMatchesEverythingOption lets a part span line breaks.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = whole.match(text);
    if (!found.hasMatch()) {
        return false;
    }
    // capturedTexts()[0] is the whole match, so it is dropped. A form with no "%n" matches only an
    // identical text and yields no parts.
    parts = found.capturedTexts().mid(1);
    return true;
}

// A translation of `form` in `context` with the parts of `text`; empty when it is not made of it.
QString Filled(const char* context, const char* form, const QString& text) {
    // An empty result tells callers to try the next form. A form with no parts returns its
    // translation unfilled.
    QStringList parts;
    if (!Match(QString::fromLatin1(form), text, parts)) {
        return QString();
    }
    // All parts at once: a part may itself hold a "%2".
    const QString filled = Translated(context, form);
    return parts.size() == 3   ? filled.arg(parts[0], parts[1], parts[2])
           : parts.size() == 2 ? filled.arg(parts[0], parts[1])
           : parts.size() == 1 ? filled.arg(parts[0])
                               : filled;
}

// What follows a lead's colon: a text the window knows whole, a reason of an open, the
// journal's words; anything else (the system's words) as it is.
QString ClauseOf(const QString& text) {
    // The text's UTF-8 bytes serve as the source text: a text the edit writer says whole has a
    // translation of its own.
    const QByteArray bytes = text.toUtf8();
    const QString whole = Translated(kEditContext, bytes.constData());
    if (whole != text) {
        return whole;
    }
    QString filled = Filled(kEditContext, kInTheWay, text);
    for (const char* form : HdfJournal::kForms) {
        if (filled.isEmpty()) {
            filled = Filled(kEditContext, form, text);
        }
    }
    // The forms that name the attribute are tried before kForms. Otherwise the plain form's "%1"
    // would swallow the " (the attribute ...)" tail of such a text.
    for (const Form& form : kNamedForms) {
        if (filled.isEmpty()) {
            filled = Filled(kReasonContext, form.text, text);
        }
    }
    // "it holds %1." reads any reason that begins so: it is tried last.
    for (const Form& form : kForms) {
        if (filled.isEmpty() && form.kind != Kind::kStructure) {
            filled = Filled(kReasonContext, form.text, text);
        }
    }
    for (const char* form : kTextForms) {
        if (filled.isEmpty()) {
            filled = Filled(kReasonContext, form, text);
        }
    }
    for (const Forms& forms : kHeldForms) {
        // The loop also stops at the first form of a table that matches.
        for (size_t i = 0; i < forms.count && filled.isEmpty(); ++i) {
            filled = Filled(kReasonContext, forms.forms[i], text);
        }
    }
    for (const char* form : kChunkForms) {
        if (filled.isEmpty()) {
            filled = Filled(kReasonContext, form, text);
        }
    }
    for (const Form& form : kForms) {
        if (filled.isEmpty() && form.kind == Kind::kStructure) {
            filled = Filled(kReasonContext, form.text, text);
        }
    }
    return filled.isEmpty() ? text : filled;
}

}  // namespace

// `named` holds only for the two attribute kinds, and only when the refusal carries the
// attribute's name as text.
QString Reason(const RecordingRefusal& refusal) {
    const QString text = QString::fromStdString(refusal.text);
    const bool named =
        (refusal.kind == Kind::kAttributeValue || refusal.kind == Kind::kAttributeType) &&
        !text.isEmpty();
    const QString form = FormOf(refusal.kind, named);
    switch (refusal.kind) {
        case Kind::kNone:
            return QString();
        // A free-text refusal is recognised the same way as the clause after a writer's lead.
        case Kind::kText:
            return ClauseOf(text);
        case Kind::kStructure:
        case Kind::kReadFailed:
        case Kind::kForeignLink:
            return form.arg(text);
        case Kind::kTextAttribute:
            // first == 0 picks the variable-length text form, and any other value picks the one
            // for another type. The attribute's name comes from RefusalText::Name of the text.
            return Translated(kReasonContext, kTextForms[refusal.first == 0 ? 0 : 1])
                .arg(QString::fromStdString(RefusalText::Name(refusal.text)));
        case Kind::kVersion:
        case Kind::kGeometry:
        case Kind::kElementType:
        case Kind::kDataset: {
            const QString name = QString::fromStdString(RefusalText::Name(refusal.text));
            const QString current = QString::fromLatin1(HdfPropertyReader::kCurrentVersion);
            QStringList parts;
            // For a version refusal, the parts are the version attribute's name, then either the
            // name and the current version (first == 0) or the current version alone. FillParts
            // lets a form take fewer of them.
            if (refusal.kind == Kind::kVersion) {
                parts << QString::fromLatin1(HdfNames::kVersionAttribute);
                parts << (refusal.first == 0 ? QStringList{name, current} : QStringList{current});
            } else if (refusal.kind == Kind::kGeometry) {
                // The low 32 bits of `second` are read as a signed number: 0xFFFFFFFF shows as -1.
                parts << name
                      << QLocale().toString(
                             static_cast<int32_t>(static_cast<uint32_t>(refusal.second)));
            } else if (refusal.kind == Kind::kElementType) {
                parts << name << QString::fromStdString(refusal.detail);
            } else {
                parts << name << QLocale().toString(static_cast<qulonglong>(refusal.second));
            }
            // Every kind reaching here is in kHeldForms, so HeldForm finds a form.
            return FillParts(Translated(kReasonContext, HeldForm(refusal)), parts);
        }
        case Kind::kCutShort: {
            RefusalText::Size end;
            RefusalText::Size said;
            // Both sizes, the file's end and the length its superblock gives, are derived from
            // first and second.
            RefusalText::Sizes(refusal.first, refusal.second, end, said);
            return form.arg(SizeWords(end), SizeWords(said));
        }
        case Kind::kAttributeValue:
        case Kind::kAttributeType:
            // The bound for `first` comes first as a size; the attribute's name follows as "%2"
            // only when it was given.
            return named ? form.arg(SizeWords(RefusalText::Bound(refusal.first)), text)
                         : form.arg(SizeWords(RefusalText::Bound(refusal.first)));
        case Kind::kAttributeValues:
        case Kind::kAttributeTypes:
        case Kind::kStructureBytes:
        case Kind::kHeaderBlock:
            return form.arg(SizeWords(RefusalText::Bound(refusal.first)));
        case Kind::kLinks:
        case Kind::kAttributes:
        case Kind::kObjects:
        case Kind::kProcessorTime:
        case Kind::kCheckTime:
        case Kind::kOverBudget:
            // These kinds carry a plain count or number of seconds in `first`, written in the
            // locale's digits.
            return form.arg(QLocale().toString(static_cast<qulonglong>(refusal.first)));
        // The remaining kinds have forms without figures, or no form at all, which gives an empty
        // text.
        default:
            return form;
    }
}

// The order is: a text known whole, then a lead followed by a clause, then the header-bound form,
// and otherwise the text as it is.
QString Edit(const std::string& refusal) {
    const QString text = QString::fromStdString(refusal);
    const QString whole = Translated(kEditContext, refusal.c_str());
    if (whole != text) {
        return whole;
    }
    for (const char* lead : kLeads) {
        const std::string said(lead);
        // A lead's last character is replaced by ": %1", and the translation is looked up under
        // that built form. Only the clause after the colon is recognised again through ClauseOf.
        const std::string form = said.substr(0, said.size() - 1) + ": %1";
        QStringList parts;
        if (Match(QString::fromStdString(form), text, parts)) {
            return Translated(kEditContext, form.c_str()).arg(ClauseOf(parts.front()));
        }
    }
    const QString bounded = Filled(kEditContext, HdfPropertyWriter::kHeaderBound, text);
    return bounded.isEmpty() ? text : bounded;
}

// The conversion's own forms are tried first, under their own context; anything else is read as a
// clause.
QString Conversion(const std::string& why) {
    const QString text = QString::fromStdString(why);
    for (const char* form : kConversionForms) {
        const QString filled = Filled(kConversionContext, form, text);
        if (!filled.isEmpty()) {
            return filled;
        }
    }
    return ClauseOf(text);
}

QString Clause(const std::string& said) {
    return ClauseOf(QString::fromStdString(said));
}

// At most five names are listed; when more follow, an ellipsis (U+2026) entry closes the list.
// Seven names give five names and "…", while exactly five give no ellipsis. A name over 40
// characters is cut to 40 plus an ellipsis. An empty list gives an empty text.
QString Changes(const std::vector<std::string>& names) {
    QStringList listed;
    for (const std::string& name : names) {
        if (listed.size() == kListedChanges) {
            listed << QString(QChar(0x2026));
            break;
        }
        QString shown = QString::fromStdString(name);
        if (shown.size() > kListedNameCharacters) {
            shown = shown.left(kListedNameCharacters) + QChar(0x2026);
        }
        listed << shown;
    }
    return listed.join(QStringLiteral(", "));
}

}  // namespace RefusalWords
