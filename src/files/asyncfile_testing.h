// asyncfile_testing.h - seams of the asynchronous file service for tests.
#pragma once

// Makes the next start of the service fail to create its worker thread.
void asyncfile_testing_failthread(bool fail);
// Stops the service (as at quit) and lets the next file start it afresh.
void asyncfile_testing_restart(void);
