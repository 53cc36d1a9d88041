#include "cli/CliOptions.h"

namespace {

// What the login dialog's fields refuse, plus blanks and control characters, which would split
// the client's command line.
bool IsRefusedInAccount(QChar c)
{
    static const QString kRefused = QStringLiteral("&\"<>[]|-/'%@");
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || kRefused.contains(c);
}

} // namespace

QString CliOptions::Usage()
{
    return QStringLiteral(
        "用法: tolmarsh-run [选项] 文件夹列表\n"
        "\n"
        "依次用 sqlplus 执行文件夹列表下的全部脚本，与窗口中的“执行”相同：同样的脚本顺序、\n"
        "同样的错误判断（ORA-/SP2-/PLS- 错误、编译警告、退出码）和同样的运行日志（Logs/）。\n"
        "文件夹列表的写法与路径输入框相同：用 ';' 分隔，可用双引号。\n"
        "\n"
        "选项:\n"
        "  --account 用户@服务名   在该账户上执行；可重复，各账户依次执行全部脚本\n"
        "  --all-accounts          在已保存的每个账户上执行\n"
        "  --accounts-file 文件    从该文件读取已保存的账户（默认: 程序所在文件夹的 set.xml）\n"
        "  --parallel N            最多同时在 N 个账户上执行（每个账户内仍按顺序逐个执行）\n"
        "  --ignore-errors         脚本失败后继续执行（同“忽略”）；默认在第一个失败处停止（同“确定”）\n"
        "  --sort name             按文件名称排序（同点击“文件名称”列标题）\n"
        "  --list                  只按执行顺序列出脚本，每行一个，然后退出\n"
        "  --junit 文件            写出 JUnit XML 报告（每个账户一个 testsuite）\n"
        "  -h, --help              显示本帮助\n"
        "\n"
        "密码依次取自：已保存的账户文件、环境变量 TOLMARSH_PASSWORD、终端提示（不回显）。\n"
        "密码不能写在命令行上。\n"
        "\n"
        "退出码: 0 全部成功；1 有脚本失败或因失败未执行（或被中断）；\n"
        "        2 用法错误、没有脚本、账户未知或登录被拒绝、密码不能使用、找不到客户端程序、\n"
        "          JUnit 报告无法写入。\n");
}

bool CliOptions::SplitAccount(const QString& text, QString& user, QString& server, QString& error)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == text.size() - 1) {
        error = QStringLiteral("账户“%1”的格式不对，应为 用户名@服务名").arg(text);
        return false;
    }
    user = text.left(at);
    server = text.mid(at + 1);
    for (const QString* part : {&user, &server}) {
        for (const QChar c : *part) {
            if (IsRefusedInAccount(c)) {
                error = QStringLiteral("账户“%1”含有不允许的字符“%2”")
                            .arg(text, c.unicode() < 0x20 ? QStringLiteral("控制字符") : QString(c));
                return false;
            }
        }
    }
    return true;
}

bool CliOptions::Parse(const QStringList& arguments, CliOptions& options, QString& error)
{
    options = CliOptions();
    QStringList folders;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            folders << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        QString value;
        bool hasValue = false;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("选项 %1 需要一个值").arg(name);
                return false;
            }
            value = arguments.at(++i);
            return true;
        };
        const auto noValue = [&]() -> bool {
            if (hasValue)
                error = QStringLiteral("选项 %1 不带值").arg(name);
            return !hasValue;
        };

        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            if (!noValue())
                return false;
            options.help = true;
        } else if (name == QLatin1String("--account")) {
            if (!takeValue())
                return false;
            QString user;
            QString server;
            if (!SplitAccount(value, user, server, error))
                return false;
            options.accounts << value;
        } else if (name == QLatin1String("--all-accounts")) {
            if (!noValue())
                return false;
            options.allAccounts = true;
        } else if (name == QLatin1String("--accounts-file")) {
            if (!takeValue())
                return false;
            if (value.isEmpty()) {
                error = QStringLiteral("选项 --accounts-file 的文件名为空");
                return false;
            }
            options.accountsFile = value;
        } else if (name == QLatin1String("--parallel")) {
            if (!takeValue())
                return false;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 1 || n > kMaxParallel) {
                error = QStringLiteral("--parallel 的值“%1”无效，应为 1 到 %2 之间的整数")
                            .arg(value)
                            .arg(kMaxParallel);
                return false;
            }
            options.parallel = n;
        } else if (name == QLatin1String("--ignore-errors")) {
            if (!noValue())
                return false;
            options.ignoreErrors = true;
        } else if (name == QLatin1String("--sort")) {
            if (!takeValue())
                return false;
            if (value != QLatin1String("name")) {
                error = QStringLiteral("--sort 只支持 name（按文件名称排序），而不是“%1”").arg(value);
                return false;
            }
            options.sortByName = true;
        } else if (name == QLatin1String("--list")) {
            if (!noValue())
                return false;
            options.list = true;
        } else if (name == QLatin1String("--junit")) {
            if (!takeValue())
                return false;
            if (value.isEmpty()) {
                error = QStringLiteral("选项 --junit 的文件名为空");
                return false;
            }
            options.junitFile = value;
        } else if (name == QLatin1String("--password") || name == QLatin1String("-p")) {
            error = QStringLiteral("密码不能写在命令行上（其他用户可以看到）：请保存在账户文件中，"
                                   "或设置环境变量 TOLMARSH_PASSWORD，或在终端提示时输入");
            return false;
        } else {
            error = QStringLiteral("未知选项：%1").arg(name);
            return false;
        }
    }
    if (options.help)
        return true;

    options.folderList = folders.join(QLatin1Char(';'));
    if (options.folderList.trimmed().isEmpty()) {
        error = QStringLiteral("没有指定脚本文件夹");
        return false;
    }
    if (options.list)
        return true;
    if (options.allAccounts && !options.accounts.isEmpty()) {
        error = QStringLiteral("--account 与 --all-accounts 不能同时使用");
        return false;
    }
    if (!options.allAccounts && options.accounts.isEmpty()) {
        error = QStringLiteral("没有指定账户：请用 --account 用户名@服务名 或 --all-accounts");
        return false;
    }
    return true;
}
