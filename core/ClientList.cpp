/*
 * Keeps one thread per client slot and the state of each slot. Init sizes the thread and state
 * tables to the maximum. FindFreeSlot picks a slot; StartClient then joins whatever thread that
 * slot held, starts the session on a new thread and marks the slot busy. The table holds sessions
 * only weakly while each new thread is handed a strong reference, so StopAll reaches just the
 * sessions still alive. JoinAll, also run by the destructor, stops them and joins every thread.
 */
#include "core/ClientList.h"

#include "core/ClientHandler.h"
#include "platform/ThreadName.h"

#include <system_error>

namespace {
const char* const kClientThread = "ClientHandler";
}  // namespace

ClientList::ClientList(uint32_t maximum) : m_maximum(static_cast<int>(maximum)) {}

ClientList::~ClientList() {
    JoinAll();
}

bool ClientList::Init() {
    // m_maximum is const and set in the constructor, so it is checked before the lock is taken;
    // zero slots are refused, and so is anything above kMostClients.
    if (m_maximum < 1 || m_maximum > kMostClients) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threads.resize(static_cast<size_t>(m_maximum));
    m_states.assign(static_cast<size_t>(m_maximum), kFree);
    for (int slot = 0; slot < m_maximum; ++slot) {
        // Clears any session weak pointer left from an earlier Init; the map gets an entry for
        // every slot.
        m_sessions[slot].reset();
    }
    return true;
}

void ClientList::SetState(int slot, int state) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Slots outside the table, including the -1 of FindFreeSlot, are ignored.
    if (slot >= 0 && slot < static_cast<int>(m_states.size())) {
        m_states[static_cast<size_t>(slot)] = state;
    }
}

int ClientList::FindFreeSlot() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (size_t slot = 0; slot < m_states.size(); ++slot) {
        if (m_states[slot] == kFree || m_states[slot] == kFinished) {
            // The slot is only reset to free, not claimed: it turns busy when StartClient
            // succeeds.
            m_states[slot] = kFree;
            return static_cast<int>(slot);
        }
    }
    return -1;
}

bool ClientList::StartClient(int slot, const std::shared_ptr<ClientHandler>& session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot < 0 || slot >= static_cast<int>(m_threads.size())) {
        return false;
    }
    std::unique_ptr<std::thread>& thread = m_threads[static_cast<size_t>(slot)];
    // A slot is handed out again only after its session was destroyed, so this join is short.
    if (thread && thread->joinable()) {
        try {
            thread->join();
        } catch (const std::system_error&) {
            // A failed join leaves the slot's thread, session and state as they were.
            return false;
        }
    }
    thread.reset();
    try {
        // The thread gets its own strong reference to the session, while m_sessions keeps only a
        // weak one; if the thread cannot be created, the slot keeps its old state.
        thread = std::make_unique<std::thread>(ThreadEntry, std::shared_ptr<ThreadBase>(session));
    } catch (const std::system_error&) {
        return false;
    }
    ThreadName::Set(*thread, kClientThread);
    m_sessions[slot] = session;
    m_states[static_cast<size_t>(slot)] = kBusy;
    return true;
}

void ClientList::StopAll() {
    std::vector<std::shared_ptr<ClientHandler>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_sessions) {
            if (auto session = entry.second.lock()) {
                sessions.push_back(session);
            }
        }
    }
    // Stopped outside the lock: a session may be ending and need the lock for its state.
    for (auto& session : sessions) {
        session->Stop();
    }
}

void ClientList::JoinAll() {
    StopAll();
    std::vector<std::unique_ptr<std::thread>> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& thread : m_threads) {
            // Moving the threads out leaves empty pointers in m_threads, which StartClient
            // accepts, and lets the joins below run without the lock.
            threads.push_back(std::move(thread));
        }
    }
    for (auto& thread : threads) {
        if (thread && thread->joinable()) {
            try {
                thread->join();
            } catch (const std::system_error&) {
                // A thread that cannot be joined is detached, because destroying a joinable
                // std::thread ends the program.
                thread->detach();
            }
        }
    }
}
