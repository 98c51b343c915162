#pragma once
// The libraries a tavro-qt command over documents needs, started for its
// lifetime: the common and PDF libraries with the program's folders. In the
// build tree the annotations' icons and the CMaps sit in tavro-tool's data
// folder, not in the installed one, so that folder is searched as well.

#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

#include "Qira/Common/Common.h"
#include "Qira/Common/MessagesLogger.h"
#include "bast/Init.h"
#include "varn/dal/Library.h"

namespace TavroQt {

class CommandLibraries {
public:
    CommandLibraries()
    {
        using namespace Corvane::Qira;
        MessagesLogger::SetRedirectStdout(false);
        up = Corvane::Bast::Initialize().empty();
        if (!up) return;
        InitFileSystem();
        std::vector<std::wstring> folders{GetLibraryDataDirPath().toStdWString()};
        const QString buildTree = GetDataDirPath(true) + QStringLiteral("../tools/");
        if (QFileInfo::exists(buildTree + QStringLiteral("Annots"))) folders.push_back(buildTree.toStdWString());
        dal = Corvane::Varn::DAL::Initialize(folders, L"", nullptr, 1, 3, 6, true).empty();
    }
    ~CommandLibraries()
    {
        if (dal) Corvane::Varn::DAL::UnInitialize();
        if (up) {
            Corvane::Qira::UnInitFileSystem();
            Corvane::Bast::UnInitialize();
        }
        Corvane::Qira::MessagesLogger::DestroyInstance();
    }
    CommandLibraries(const CommandLibraries&) = delete;
    CommandLibraries& operator=(const CommandLibraries&) = delete;
    bool Ready() const { return up && dal; }

private:
    bool up = false, dal = false;
};

}  // namespace TavroQt
