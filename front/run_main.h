// The whole run, from the command line to the last output.
#pragma once

void RunMain();
