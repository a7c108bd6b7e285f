// Filing by month (the setting "Monatsordner"): every accepted document goes
// into the folder of its month of filing inside "erfolgreich importiert"
// ("2027-01"). Where looking up a name that is not there means reading the
// whole folder (Wine; a Samba share, a practice's NAS, under case-insensitive
// lookup), each move into a folder that holds years of documents costs more;
// a month's folder stays small.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace kelvo {

// The month of a local time as its folder's name: 5 January 2027 -> "2027-01".
std::wstring MonthFolderName(const SYSTEMTIME& localTime);

class MonthFolders {
public:
    // Tells the local time; the program's is the system's, tests bring their own.
    using Clock = std::function<SYSTEMTIME()>;
    explicit MonthFolders(Clock clock) : clock_(std::move(clock)) {}

    // The folder of this month inside successFolder (the path as the file system
    // is given it). It is made when it is not the one made last (a new month,
    // another watch folder), so once a month, not for every document. When it
    // cannot be made (the success folder is gone, say), the move into it fails
    // and reports why.
    std::wstring folderIn(const std::wstring& successFolder);
    // The folder given last was not there at the move (removed by hand since it
    // was made): made again. True when it was made now.
    bool makeAgain();

private:
    Clock clock_;
    std::wstring last_;  // the folder given last
    bool made_ = false;  // it was made or found
};

}  // namespace kelvo
