#pragma once
// The holder's stack below its caller: a holder runs one thread for as
// long as its session lives, and each deep call (the start's parsing and
// spawn, a snapshot for an attach or a checkpoint) leaves the stack's pages
// that far down resident, though the loop lives far above them.

namespace tarv::holder {

// Hands the pages of this thread's stack below the caller's frame (past a
// margin for the calls still to come from it) back to the system: what lay
// there is dead, and a page touched again comes back zeroed.
void release_stack_below_caller();

}  // namespace tarv::holder
