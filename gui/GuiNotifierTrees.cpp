// The activity and extension debug trees of GuiNotifier. Every operation holds m_stateMutex for
// its whole run, searches included; the panels only ever see deep copies.
#include "gui/ActivityTranslation.h"
#include "gui/GuiNotifier.h"

#include <QTreeWidgetItem>
#include <algorithm>

namespace {

const char* const kGuiGroup = "Gui";

// An item without an id reads as 0, since an invalid QVariant converts to 0.
int64_t OwnId(const QTreeWidgetItem* item) {
    return item->data(ActivityTranslation::kColumn, ActivityTranslation::kIdRole).toLongLong();
}

void CollectIds(const QTreeWidgetItem* item, std::vector<int64_t>& ids) {
    // Preorder, the item itself first; RemoveActivity already holds that id, so it is listed
    // twice, which only repeats one scan in DropPendingBelow.
    ids.push_back(OwnId(item));
    for (int i = 0; i < item->childCount(); ++i) {
        CollectIds(item->child(i), ids);
    }
}

QTreeWidgetItem* MakeTextItem(QTreeWidgetItem* parent, const std::string& text) {
    // Constructed with its parent, the item is appended as the last child and owned by it.
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, QString::fromStdString(text));
    return item;
}

void AddValueEntries(QTreeWidgetItem* node, const DebugValueList& values) {
    for (const DebugValue& value : values) {
        // Each value becomes one child line "name:value"; AddDebugValues later finds nodes by
        // exactly this text.
        MakeTextItem(node, value.name + ":" + std::to_string(value.value));
    }
}

}  // namespace

QTreeWidgetItem* GuiNotifier::FindActivity(QTreeWidgetItem* item, int64_t id) {
    // Null-safe, so callers can pass a root that may not exist. The search is depth-first, and the
    // first item with the id wins.
    if (item == nullptr) {
        return nullptr;
    }
    if (OwnId(item) == id) {
        return item;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (QTreeWidgetItem* found = FindActivity(item->child(i), id)) {
            return found;
        }
    }
    return nullptr;
}

QTreeWidgetItem* GuiNotifier::FindDebugChild(QTreeWidgetItem* item, int64_t id) {
    for (int i = 0; item != nullptr && i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        const QVariant value =
            child->data(ActivityTranslation::kColumn, ActivityTranslation::kIdRole);
        // Only direct children with a set id match; the "Gui" groups carry none, so they are never
        // found or reused.
        if (value.isValid() && value.toLongLong() == id) {
            return child;
        }
    }
    return nullptr;
}

QTreeWidgetItem* GuiNotifier::FindDebugNode(QTreeWidgetItem* item, const std::string& text) {
    if (item == nullptr) {
        return nullptr;
    }
    // Compares the first column's text, so when two nodes have equal text the first in depth-first
    // order is found.
    if (item->text(0).toStdString() == text) {
        return item;
    }
    for (int i = 0; i < item->childCount(); ++i) {
        if (QTreeWidgetItem* found = FindDebugNode(item->child(i), text)) {
            return found;
        }
    }
    return nullptr;
}

void GuiNotifier::CreateEntry(QTreeWidgetItem* parent, const PendingActivity& activity) {
    using namespace ActivityTranslation;
    // Caller holds m_stateMutex; the parent takes ownership of the new item.
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, QString::fromStdString(activity.name));
    item->setData(kColumn, kParentIdRole, QVariant::fromValue<qint64>(activity.parentId));
    item->setData(kColumn, kIdRole, QVariant::fromValue<qint64>(activity.id));
    item->setData(kColumn, kKindRole, static_cast<int>(activity.kind));
    item->setData(kColumn, kOwnerKindRole, static_cast<int>(activity.ownerKind));
    item->setData(kColumn, kSourceRole, static_cast<int>(activity.source));
    // Requests are only collected here; TakeUpdates hands them out and filters them.
    if (RequestsVisualization(activity.kind)) {
        m_requests.push_back({activity.kind, activity.parentId, activity.name, activity.source});
    }
}

// One walk over the pending list: entries whose owner is now in the tree are attached, also
// when the owner was attached earlier in the same walk.
void GuiNotifier::AttachPending() {
    // i advances only past entries left waiting, since erase shifts the next entry into place.
    // With pending [C under B, B under A] and A just added, C is checked first and stays, then B
    // is attached, and C waits for the next AddActivity.
    for (size_t i = 0; i < m_pending.size();) {
        QTreeWidgetItem* parent = FindActivity(m_activityRoot.get(), m_pending[i].parentId);
        if (parent == nullptr) {
            ++i;
            continue;
        }
        CreateEntry(parent, m_pending[i]);
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void GuiNotifier::AddActivity(uint64_t parentKey, uint64_t key, const std::string& text,
                              uint32_t kind, uint32_t subtype, uint32_t dataType) {
    using namespace ActivityTranslation;
    // Translated before the lock so the locked part only touches the tree.
    PendingActivity activity;
    activity.parentId = static_cast<int64_t>(parentKey);
    activity.id = static_cast<int64_t>(key);
    activity.name = text;
    activity.kind = KindFromType(kind);
    activity.ownerKind = OwnerKindFromSubtype(subtype);
    activity.source = SourceFromDataType(kind, dataType);

    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Without a root the report is dropped, not kept pending.
    if (m_activityRoot == nullptr) {
        return;
    }
    m_activityChanged = true;
    QTreeWidgetItem* parent = FindActivity(m_activityRoot.get(), activity.parentId);
    // An owner not yet in the tree parks the entry; AttachPending retries the list after each
    // entry that is attached.
    if (parent == nullptr) {
        m_pending.push_back(std::move(activity));
        return;
    }
    CreateEntry(parent, activity);
    AttachPending();
}

// Pending entries below removed ids go too: the core's ids are object addresses, and a later
// object at the same address must not collect the entries of one that is gone.
void GuiNotifier::DropPendingBelow(std::vector<int64_t> ids) {
    // ids grows while it is walked, so indices are used, not iterators. Removing A with pending B
    // under A and C under B drops B, queues B's id, and drops C in B's round.
    for (size_t next = 0; next < ids.size(); ++next) {
        const int64_t gone = ids[next];
        for (size_t i = 0; i < m_pending.size();) {
            if (m_pending[i].parentId == gone || m_pending[i].id == gone) {
                if (m_pending[i].id != gone) {
                    ids.push_back(m_pending[i].id);
                }
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }
}

void GuiNotifier::RemoveActivity(uint64_t key) {
    const auto id = static_cast<int64_t>(key);
    if (id == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_activityRoot == nullptr) {
        return;
    }
    m_activityChanged = true;
    std::vector<int64_t> gone{id};
    QTreeWidgetItem* item = FindActivity(m_activityRoot.get(), id);
    // The root has no parent and is never removed here; an id that is not in the tree still purges
    // the pending entries below it.
    if (item != nullptr && item->parent() != nullptr) {
        CollectIds(item, gone);
        item->parent()->removeChild(item);
        // Deleting the item deletes its whole subtree.
        delete item;
    }
    DropPendingBelow(std::move(gone));
}

void GuiNotifier::CreateActivityRoot(int64_t id, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Replaces any earlier tree, deleting it.
    m_activityRoot = std::make_unique<QTreeWidgetItem>();
    m_activityRoot->setText(0, QString::fromStdString(name));
    m_activityRoot->setData(ActivityTranslation::kColumn, ActivityTranslation::kIdRole,
                            QVariant::fromValue<qint64>(id));
    m_activityChanged = true;
}

void GuiNotifier::ClearActivityRoot() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_activityRoot.reset();
    // The stopped server's objects are gone; their waiting entries must not reach a later run.
    m_pending.clear();
    m_activityChanged = true;
}

void GuiNotifier::CreateDebugRoot(int64_t id, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_debugRoot = std::make_unique<QTreeWidgetItem>();
    m_debugRoot->setText(0, QString::fromStdString(name));
    m_debugRoot->setData(ActivityTranslation::kColumn, ActivityTranslation::kIdRole,
                         QVariant::fromValue<qint64>(id));
    m_debugChanged = true;
}

void GuiNotifier::ClearDebugRoot() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_debugRoot.reset();
    m_debugChanged = true;
}

size_t GuiNotifier::GetPendingCount() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_pending.size();
}

void GuiNotifier::AddDebugNode(uint64_t parentKey, uint64_t nodeKey, const std::string& name,
                               const DebugValueList& values) {
    using namespace ActivityTranslation;
    const auto activityId = static_cast<int64_t>(parentKey);
    const auto nodeId = static_cast<int64_t>(nodeKey);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_debugRoot == nullptr) {
        return;
    }
    m_debugChanged = true;
    // A node without an activity goes into a "Gui" group of its own, so it is shown and can
    // be removed by its id like any other.
    QTreeWidgetItem* group =
        activityId != 0 ? FindDebugChild(m_debugRoot.get(), activityId) : nullptr;
    // A group is created when the activity has none yet, and always for activity id 0. Its
    // kParentIdRole holds the id of the node that created it, so RemoveDebugNode with that id
    // removes the group with every node added to it later.
    if (group == nullptr) {
        QTreeWidgetItem* activity =
            activityId != 0 ? FindActivity(m_activityRoot.get(), activityId) : nullptr;
        group = new QTreeWidgetItem(m_debugRoot.get());
        group->setData(kColumn, kParentIdRole, QVariant::fromValue<qint64>(nodeId));
        // Only a group named after a live activity gets kIdRole, so a nonzero activity missing
        // from the activity tree also lands in an unfindable "Gui" group.
        if (activity != nullptr) {
            group->setText(0, activity->text(0));
            group->setData(kColumn, kIdRole, QVariant::fromValue<qint64>(activityId));
        } else {
            group->setText(0, QString::fromLatin1(kGuiGroup));
        }
    }
    QTreeWidgetItem* node = MakeTextItem(group, name);
    AddValueEntries(node, values);
}

void GuiNotifier::AddDebugValues(const DebugValue& entry, const std::string& name,
                                 const DebugValueList& values) {
    // The target is found by the same "name:value" text that AddValueEntries writes, built outside
    // the lock.
    const std::string text = entry.name + ":" + std::to_string(entry.value);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_debugRoot == nullptr) {
        return;
    }
    m_debugChanged = true;
    QTreeWidgetItem* target = FindDebugNode(m_debugRoot.get(), text);
    // An unknown target drops the values, though the tree is already marked changed.
    if (target == nullptr) {
        return;
    }
    QTreeWidgetItem* node = MakeTextItem(target, name);
    AddValueEntries(node, values);
}

void GuiNotifier::RemoveDebugNode(uint64_t nodeKey) {
    const auto nodeId = static_cast<int64_t>(nodeKey);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_debugRoot == nullptr) {
        return;
    }
    m_debugChanged = true;
    // Walks backwards so takeChild does not shift the indices still to visit. Only top-level
    // groups are checked, and every match is removed.
    for (int i = m_debugRoot->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = m_debugRoot->child(i);
        const QVariant owner =
            child->data(ActivityTranslation::kColumn, ActivityTranslation::kParentIdRole);
        if (owner.isValid() && owner.toLongLong() == nodeId) {
            delete m_debugRoot->takeChild(i);
        }
    }
}
