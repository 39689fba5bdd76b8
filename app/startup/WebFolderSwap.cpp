/*
 * Applies StagedFolderSwap to the web folder, adding a required version.txt and a fixed list of
 * interface names to move aside; commit() is meant to follow a stage() that returned true.
 */
#include "app/startup/WebFolderSwap.h"

WebFolderSwap::WebFolderSwap(const QString &webRoot) : m_swap(webRoot)
{
}

const QStringList &WebFolderSwap::interfaceFolders()
{
    static const QStringList folders = {QStringLiteral("css"),    QStringLiteral("http"),  QStringLiteral("fonts"),
                                        QStringLiteral("icons"),  QStringLiteral("images"), QStringLiteral("pages"),
                                        QStringLiteral("js")};
    return folders;
}

const QStringList &WebFolderSwap::interfaceFiles()
{
    static const QStringList files = {QStringLiteral("index.html"), QStringLiteral("korvantis.js"),
                                      QStringLiteral("notifyObject.js"), QStringLiteral("favicon.ico")};
    return files;
}

bool WebFolderSwap::stage(QIODevice *archive, QString *failure)
{
    if (!m_swap.stage(archive, failure))
        return false;
    // Names are relative to the archive's root, so "web/version.txt" does not count.
    if (!m_swap.stagedFiles().contains(QStringLiteral("version.txt"))) {
        *failure = QStringLiteral("the archive holds no version.txt");
        return false;
    }
    return true;
}

bool WebFolderSwap::commit(QString *failure)
{
    // The fixed names go aside even when the archive lacks them, so files dropped from the new
    // interface do not linger.
    return m_swap.commit(interfaceFolders() + interfaceFiles(), failure);
}
