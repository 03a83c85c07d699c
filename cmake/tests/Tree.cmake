# The source tree's layers: includes point down, and only the platform
# folder reaches the X server or loads libraries at run time.
ot_add_test(tree.layers LABEL tree
    COMMAND python3 "${CMAKE_SOURCE_DIR}/tests/tree/layers_test.py" "${CMAKE_SOURCE_DIR}")
