// The export commands the page calls: the two export writes, the folder export with its chooser, the PDF
// text font and the PDF presentation pass.
#pragma once

#include "quor/app/dispatcher.h"

namespace quor::exporter {

void register_export_commands(quor::app::Dispatcher& d);

}  // namespace quor::exporter
