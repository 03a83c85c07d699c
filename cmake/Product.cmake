# Product facts for the C++ code (as compile definitions of ot_product) and
# for shell scripts (build/product.env, to be sourced).
add_library(ot_product INTERFACE)
target_compile_definitions(ot_product INTERFACE
    "OT_PRODUCT_NAME=\"${OT_PRODUCT_NAME}\""
    "OT_PRODUCT_VERSION=\"${OT_PRODUCT_VERSION}\""
    "OT_INSTALLER_VERSION=\"${PROJECT_VERSION}\""
    "OT_LV2_URI=\"${OT_LV2_URI}\"")

set(OT_PRODUCT_ENV "${CMAKE_BINARY_DIR}/product.env")
file(GENERATE OUTPUT "${OT_PRODUCT_ENV}" CONTENT
"OT_PRODUCT_NAME='${OT_PRODUCT_NAME}'
OT_PRODUCT_VERSION='${OT_PRODUCT_VERSION}'
OT_INSTALLER_VERSION='${PROJECT_VERSION}'
OT_LV2_URI='${OT_LV2_URI}'
")
