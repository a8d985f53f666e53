// The deck life-cycle commands wired into the dispatcher's table rows.
#pragma once

#include "quor/app/dispatcher.h"

namespace quor::lifecycle {

// load_presentation, open_presentation_dialog, open_folder_dialog, deck_file, deck_origin,
// create_scratch_presentation, cleanup_scratch, save_presentation, save_as_qvlg, prepare_origin_save,
// update_manifest_metadata and list_assets.
void register_lifecycle_commands(quor::app::Dispatcher& d);

}  // namespace quor::lifecycle
