#pragma once

#include "checks/InvalidObjectsProbe.h"
#include "foundation/ClientProcess.h"
#include "foundation/ConsoleRun.h"

#include <QObject>
#include <functional>
#include <memory>
#include <utility>

// What a scripted client does with its run: it may read the wrapper, write output through
// run.output and fill in the result; it returns the result's code (0 or -1).
using ClientScript = std::function<int(const ConsoleRun& run, ConsoleResult& result)>;

// A client behind seams().startClient that a test scripts. Like a real one it answers from the
// event loop: the script plays on the next turn, and End before that turn ends it unplayed. An
// End that comes while the script plays is too late: its outcome stands.
class ScriptedClientProcess : public QObject, public IClientProcess
{
public:
    ScriptedClientProcess(ConsoleRun run, ClientScript script)
        : FRun(std::move(run)), FScript(std::move(script))
    {
        QMetaObject::invokeMethod(
            this, [this] { Play(); }, Qt::QueuedConnection);
    }

    void End(std::function<void()> ended = {}) override
    {
        if (FReported) {
            if (ended)
                ended();
            return;
        }
        FEnding = true;
        if (ended)
            FEnded = std::move(ended);
    }

private:
    void Play()
    {
        ConsoleResult result;
        if (FEnding) {
            result.message = QStringLiteral("脚本已被中止：命令及其启动的进程已结束");
            result.ended = true;
        } else {
            result.code = FScript(FRun, result);
        }
        FReported = true;
        const auto finished = std::move(FRun.finished);
        const auto ended = std::move(FEnded);
        if (finished)
            finished(result);
        if (ended)
            ended();
    }

    ConsoleRun FRun;
    ClientScript FScript;
    std::function<void()> FEnded;
    bool FEnding = false;
    bool FReported = false;
};

// The check of the account's invalid objects, which the window makes before and after a batch
// through the same seam as the scripts.
inline bool IsInvalidObjectsCheck(const ConsoleRun& run)
{
    return run.arguments == InvalidObjectsProbe::Arguments();
}

// A client's answer to that check when the account has no invalid object.
inline int NoInvalidObjects(const ConsoleRun& run, ConsoleResult& result)
{
    if (run.output)
        run.output("TOLMARSH_CHECK_DONE\n");
    result.exitCode = 0;
    return 0;
}

// The startClient seam for a scripted client: script plays the scripts' runs, check the runs of
// the invalid-objects check (by default an account without invalid objects).
inline std::function<std::unique_ptr<IClientProcess>(ConsoleRun)>
ScriptedClient(ClientScript script, ClientScript check = NoInvalidObjects)
{
    return [script = std::move(script),
            check = std::move(check)](ConsoleRun run) -> std::unique_ptr<IClientProcess> {
        const bool isCheck = IsInvalidObjectsCheck(run);
        return std::make_unique<ScriptedClientProcess>(std::move(run), isCheck ? check : script);
    };
}
