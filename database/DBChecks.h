// What the database module's files check before they touch a dataset. Internal: not installed.
#pragma once

#include "platform/db/DB.h"

namespace lumo::detail {

/// Name of a dataset in messages: its Name, else its class name.
vcl::String DataSetName(const vcl::TDataSet* ADataSet);
/// Raises vcl::Exception "<AFunction>: <AArgument> is nil" for a null AObject.
void CheckAssigned(const void* AObject, const char* AFunction, const char* AArgument);
/// Raises EDatabaseError naming AFunction and the dataset when it is closed, or when it holds
/// a pending edit or insert (which the caller's operation must neither post nor drop).
void CheckBrowsing(const vcl::TDataSet* ADataSet, const char* AFunction);

}  // namespace lumo::detail
