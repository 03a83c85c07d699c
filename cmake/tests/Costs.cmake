# What the longest tests take, in seconds on a 2-core machine, so that ctest
# starts them first. A fresh tree has no timing record of its own, and
# without one ctest runs the tests in the order they are declared: the
# longest, declared late, then run alone at the end while the other core
# idles. Rough figures are enough; only their order matters.
set(ot_test_costs
    payload.scale 300
    release.symbols 235
    transaction.error_sweep.vst3 200
    transaction.kill_sweep 130
    e2e.keyboard 130
    transaction.error_sweep.clap 120
    release.matrix 104
    transaction.kill_sweep.bindfs 70
    e2e.access.words 65
    transaction.kill_sweep.overlay 55
    e2e.flow 50
    transaction.settings_kill 45
    transaction.power_cut.many.ext4 40
    transaction.power_cut.many.xfs 40
    transaction.two_instances 40
    transaction.stuck_instance 40
    e2e.hints 40
    e2e.panels 35)
while(ot_test_costs)
    list(POP_FRONT ot_test_costs name cost)
    if(TEST ${name})
        set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
endwhile()
