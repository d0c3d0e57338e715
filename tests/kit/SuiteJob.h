// Whether the kit's runner puts each suite into a job of its own, which ends whatever the
// suite started when a suite that does not end is ended. A suite started by a runner in
// a job is in that job too; it can leave it only where the job allows breakaway, and
// Windows 7 puts no process into a second job. A runner in a job that allows no
// breakaway (put there by whatever started it) therefore runs the suites without a job,
// and says so. Portable: also tested natively.
#pragma once

enum class TSuiteJob {
  Own,              // each suite in a job of the runner's
  OwnBreakingAway,  // the same, the suite started outside the runner's job
  NoneInRunnersJob  // no job: the runner's job lets no process leave it
};

// breakawayAllowed: whether the runner's job lets a process leave it, as starting one with
// CREATE_BREAKAWAY_FROM_JOB finds (Wine answers no query of a process's own job).
constexpr TSuiteJob SuiteJobFor(bool runnerInJob, bool breakawayAllowed) {
  if (!runnerInJob) return TSuiteJob::Own;
  return breakawayAllowed ? TSuiteJob::OwnBreakingAway : TSuiteJob::NoneInRunnersJob;
}

// The summary's note for suites that ran without a job: why, and what it costs.
constexpr const char* kNoJobNote =
    "The suites ran without a job of their own, since the runner runs in a job that lets no "
    "process leave it: a suite that did not end was ended, but the programs that it started "
    "may still run.\n";
