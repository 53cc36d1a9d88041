#pragma once

class QCoreApplication;

// Qt's own Simplified Chinese texts (the standard buttons "确定", "是", "否", the edit fields'
// menus), so that nothing of the interface shows in English. Missing translations change nothing
// else. Returns whether they were found.
bool InstallQtTranslations(QCoreApplication& app);
