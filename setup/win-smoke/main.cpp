#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

// The window's title names the SQLite driver's answer, so the caller sees the driver load too, and
// says 已就绪 once the window has painted: then a screenshot shows what a user sees.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    QString driver = QStringLiteral("无");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT sqlite_version()")) && query.next())
                driver = query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("qt_sql_default_connection"));

    QWidget window;
    const QString title = QStringLiteral("Tolmarsh 中文检查 SQLite %1").arg(driver);
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("执行所选脚本：成功 3 个，失败 2 个")));
    auto* edit = new QLineEdit(QStringLiteral("脚本目录：C:\\脚本\\发布"));
    layout->addWidget(edit);
    layout->addWidget(new QPushButton(QStringLiteral("刷新")));
    window.resize(480, 160);
    window.show();
    QTimer::singleShot(0, &window, [&window, title] {
        window.repaint();
        window.setWindowTitle(title + QStringLiteral(" 已就绪"));
    });
    return app.exec();
}
