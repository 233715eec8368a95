// The core's whole public interface: the compute run and its request and
// report, the result files, the record file, the time texts, the interrupts,
// the command texts and the exit statuses. Every file lies in the current working directory
// under its fixed name; runs may share a directory: files are replaced
// through private temporary files, and a run's file phase holds the
// directory's lock (pi.lock).
#pragma once

#include "core/CommandTexts.h"
#include "core/ComputeRequest.h"
#include "core/ComputeRun.h"
#include "core/ExitStatus.h"
#include "core/Interrupts.h"
#include "core/RecordFile.h"
#include "core/ResultFiles.h"
#include "core/TimeText.h"
#include "core/Translate.h"
