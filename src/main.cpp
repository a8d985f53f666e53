// The process entry: everything happens in start-up, whose exit status is the process's.
#include "quor/startup/startup.h"

int main() { return quor::startup::run(); }
