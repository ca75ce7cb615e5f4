#pragma once
// Long work in the store (a pass over many rows, a copy of the file) reports
// its progress through a callback: work done and the whole of it, in the
// task's own units. The callback answers false when the operator has asked to
// stop; the task then undoes what it began and reports that it was stopped.
#include <QtGlobal>
#include <functional>

using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

// Calls fn when it is set; work without a callback always goes on.
inline bool ReportProgress(const ProgressFn& fn, qint64 done, qint64 total)
{
    return !fn || fn(done, total);
}
