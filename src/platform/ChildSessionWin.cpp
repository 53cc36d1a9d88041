#include "platform/ChildSession.h"

#include <QDir>
#include <QProcess>
#include <atomic>
#include <cwchar>
#include <windows.h>

namespace {

// Longer paths are not removed by the handler; the next run clears the name.
constexpr int kPathChars = 1024;

// One run's share of what the control handler undoes. The handler runs on a thread of its own
// while anything else may run: every field is atomic, and the paths count only while filesArmed
// is set, which happens after they are complete.
struct RunSlot
{
    std::atomic<bool> taken{false};
    std::atomic<void*> job{nullptr};
    std::atomic<bool> filesArmed{false};
    wchar_t first[kPathChars] = {};
    wchar_t second[kPathChars] = {};
};

RunSlot g_slots[ChildSession::kSlots];
std::atomic<bool> g_ending{false};

RunSlot* SlotAt(int slot)
{
    return slot >= 0 && slot < ChildSession::kSlots ? &g_slots[slot] : nullptr;
}

void Store(wchar_t (&target)[kPathChars], const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.isEmpty() || native.size() >= kPathChars || native.contains(QChar(0))) {
        target[0] = L'\0';
        return;
    }
    target[native.toWCharArray(target)] = L'\0';
}

BOOL WINAPI OnFatalEvent(DWORD event)
{
    if (g_ending.exchange(true))
        return TRUE;
    for (RunSlot& slot : g_slots) {
        if (void* job = slot.job.load())
            TerminateJobObject(job, 1);
    }
    for (RunSlot& slot : g_slots) {
        if (slot.filesArmed) {
            if (slot.first[0] != L'\0')
                DeleteFileW(slot.first);
            if (slot.second[0] != L'\0')
                DeleteFileW(slot.second);
        }
    }
    // As the system's own handler ends a console program on these events.
    ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? STATUS_CONTROL_C_EXIT : 1);
    return TRUE;
}

// The job helpers run in: it ends them when the tool ends, however it ends.
HANDLE HelperJob()
{
    static const HANDLE job = [] {
        const HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

} // namespace

namespace ChildSession {

int TakeSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true))
            return i;
    }
    return -1;
}

void GiveBackSlot(int slot)
{
    if (RunSlot* s = SlotAt(slot)) {
        s->filesArmed = false;
        s->job = nullptr;
        s->taken = false;
    }
}

void SetSlotJob(int slot, void* job)
{
    if (RunSlot* s = SlotAt(slot))
        s->job = job;
}

void SetSlotFiles(int slot, const QString& first, const QString& second)
{
    RunSlot* s = SlotAt(slot);
    if (!s)
        return;
    s->filesArmed = false;
    Store(s->first, first);
    Store(s->second, second);
    s->filesArmed = true;
}

void ClearSlotFiles(int slot)
{
    if (RunSlot* s = SlotAt(slot))
        s->filesArmed = false;
}

void InstallFatalSignalHandlers()
{
    // The handler added last is asked first.
    SetConsoleCtrlHandler(OnFatalEvent, TRUE);
}

void PrepareHelper(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
    });
}

void HelperStarted(QProcess& process)
{
    const HANDLE job = HelperJob();
    if (!job)
        return;
    const HANDLE handle =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (handle) {
        AssignProcessToJobObject(job, handle);
        CloseHandle(handle);
    }
}

void KillHelper(QProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        process.kill();
}

} // namespace ChildSession
