# What the longest tests take, in seconds on a 2-core machine (a cold CI
# run: first builds, new roots), so that ctest starts them first. A fresh
# tree has no timing record of its own, and without one ctest runs the
# tests in the order they are declared: the longest, declared late, then
# run alone at the end while the other core idles. Rough figures are enough; only their order matters.
set(ot_test_costs
    e2e.scale_build 250
    release.matrix 220
    e2e.access.orca 170
    e2e.access.orca.laptop 160
    sweep.settings 110
    e2e.long_run 95
    transaction.error_sweep.vst3 85
    e2e.keyboard 65
    transaction.kill_sweep 55
    transaction.error_sweep.clap 50
    e2e.access.words 40
    e2e.flow 30
    window.redraw 30
    e2e.hints 28
    e2e.panels 26
    release.load_debian11 21
    transaction.stuck_instance 20
    window.desktop.monitors 19)
while(ot_test_costs)
    list(POP_FRONT ot_test_costs name cost)
    if(TEST ${name})
        set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
endwhile()
