/*
 * Overrides two model queries. The horizontal header captions of the four detail columns come in
 * the program's language, and the type column always shows one fixed folder word. Every other
 * section, role and column falls through to QFileSystemModel.
 */
#include "dialogs/TFolderModel.h"

QVariant TFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return QStringLiteral("名称");
        case 1:
            return QStringLiteral("大小");
        case 2:
            return QStringLiteral("类型");
        case 3:
            return QStringLiteral("修改日期");
        default:
            break;
        }
    }
    return QFileSystemModel::headerData(section, orientation, role);
}

QVariant TFolderModel::data(const QModelIndex& index, int role) const
{
    // Only folders are listed, so the type column always names a folder.
    if (role == Qt::DisplayRole && index.column() == 2)
        return QStringLiteral("文件夹");
    return QFileSystemModel::data(index, role);
}
