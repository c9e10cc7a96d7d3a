#pragma once
// The data folder holds the tables, the settings record, "doc" and "sauv".
// `main` chooses it once for the run and passes it down; tests pass their own.

#include <QString>

namespace app {

// The folder in the platform's separators, with a trailing separator.
QString dataFolderPath(const QString& folder);

// What the choice of the data folder rests on, gathered by `main`.
struct DataFolderFacts {
    QString option;        // --dossier DIR; empty when not given
    QString environment;   // PALVORITENDA_DATA; empty when not set
    QString programFolder; // the executable's folder
    bool programFolderWritable = false;
    QString xdgDataHome; // $XDG_DATA_HOME as set (may be empty)
    QString home;        // the user's home folder
};

// The folder given on the command line, else the environment's, else the
// program's own (portable) when it holds the tables or can be written and is
// not a folder of the system's programs, else $XDG_DATA_HOME/palvoritenda
// (~/.local/share/palvoritenda). Relative folders are taken from the current
// folder. The result ends with a separator.
QString chooseDataFolder(const DataFolderFacts& facts);

// True when the folder holds one of the four tables, its name in any case.
bool holdsTables(const QString& folder);

// /usr/bin and the like, shared by the system's programs: no data goes there,
// even for a user who may write into it.
bool isSystemProgramFolder(const QString& folder);

// Creates the folder when it is missing. False, with a French reason, when it
// cannot be had or is not a folder.
bool prepareDataFolder(const QString& folder, QString* why);

// The user guide of a program in `programFolder`: "guide/index.html" beside it
// (a portable folder, a build), else the package's copy under
// share/doc/palvoritenda of the prefix the program is installed in.
QString guideFileFor(const QString& programFolder);

} // namespace app
