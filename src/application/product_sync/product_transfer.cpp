// The product transfer actions: the import template and the preview of a
// chosen file (product_files.hpp).

#include "application/product_sync/product_files.hpp"
#include "application/product_sync/workspace.hpp"

namespace tallowen::product_sync {

Result<OJson> product_template(const WorkspaceContext&, const products::TemplateAction& action) {
  OJson out = OJson::object();
  out["contents"] = TRY(write_product_template(action.format));
  return out;
}

Result<OJson> preview_products(const WorkspaceContext&, const products::PreviewAction& action) {
  return preview_product_file(action.format, action.contents);
}

}  // namespace tallowen::product_sync
