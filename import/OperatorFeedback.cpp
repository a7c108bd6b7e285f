/*
 * Sends each line to the activity view before any goes to the log, so the operator has them all
 * even if writeLog throws.
 */
#include "import/OperatorFeedback.h"

#include "support/Log.h"

namespace kelvo {

void OperatorFeedback::writeLog(const std::wstring& line) { WriteToLog(line); }

void OperatorFeedback::report(std::initializer_list<std::wstring> lines) {
    for (const std::wstring& line : lines) appendActivity(line);
    appendActivity(L" ");
    for (const std::wstring& line : lines) writeLog(line);
}

void OperatorFeedback::reportFailure(const std::wstring& line) {
    noteFailure();
    report({line});
}

}  // namespace kelvo
