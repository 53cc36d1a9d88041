#pragma once

#include "foundation/DialogAnswers.h"

#include <QDialog>
#include <QString>
#include <functional>

class QFileSystemModel;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTreeView;

// The folder picker: shows the sub-folders of one folder, lets the operator walk up and down and
// select several, and hands them back ';'-joined. Created for one PickFolders call and destroyed
// after it.
class TfrmFolderMsg : public QDialog
{
    Q_OBJECT
public:
    // The root keyword for the top of the file system.
    static const QString RootKeyword;

    explicit TfrmFolderMsg(QWidget* parent = nullptr);
    ~TfrmFolderMsg() override;

    // Shows `root` (a folder path or RootKeyword). A folder that no longer exists is reported and
    // the top of the file system is shown instead.
    void SetRoot(const QString& root);
    // The folder whose sub-folders the list shows.
    QString CurrentFolder() const { return m_folder; }
    // One level up; stays at the top.
    void Back();
    // Reads the shown folder again from disk (F5).
    void Refresh();
    QFileSystemModel* Model() const { return m_model; }
    // True while the application-wide wheel filter is in place, i.e. while the picker is shown.
    bool WheelHookInstalled() const { return m_hookInstalled; }

    // The chosen folders, ';'-joined; empty until confirmed.
    QString FFileList;

    void FormCreate();
    void FormClose();
    void btnExecuteClick();
    void btnCancelClick();
    void btnPriorClick();
    void DirectorySelectDblClick();

    QWidget* pnlData = nullptr;
    QToolButton* ImgPrior = nullptr;
    QScrollArea* sbScroll = nullptr;
    QTreeView* DirectorySelect = nullptr;
    QWidget* sPanel1 = nullptr;
    QPushButton* btnExecute = nullptr;
    QPushButton* btnCancel = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateModel();
    void ShowFolder(const QString& path);
    void OpenSelected();
    void OnDoubleClicked(const QModelIndex& index);
    void InstallWheelHook();
    void RemoveWheelHook();
    void LayOut();

    QFileSystemModel* m_model = nullptr;
    QString m_folder;
    // The remembered folder that is gone, told when the picker shows.
    QString m_missingRoot;
    bool m_hookInstalled = false;
};

// The process-wide reference; created at start, destroyed and forgotten after every use.
extern TfrmFolderMsg* frmFolderMsg;

// Opens the picker, modal to owner, and returns at once. done hears the pick: chosen when it
// ended through "确定" or "取消", with the chosen folders (possibly none); not chosen when it was
// closed any other way or could not be shown.
void PickFolders(QWidget* owner, std::function<void(const FolderPick& pick)> done);
