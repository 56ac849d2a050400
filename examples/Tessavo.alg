# ALGORITHMNUMBER
8
# ALGORITHM1
 Name "Without adjusting 10*10"
 Init mMainComp
 GridType gtRectangular
 NumCol 10
 NumRow 10
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-4
 Size 0.5
 MaxNumIter 1
 NumKl 0
 NumKm 0
 ExtrNum 0
 InterNum 0
 NumComps 3
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM2
 Name "Rigid map 12*12"
 Init mMainComp
 GridType gtRectangular
 NumCol 8
 NumRow 8
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-4
 Size 1
 MaxNumIter 1000
 NumKl 4 5.0 1 0.1 0.01
 NumKm 4 5.0 1 0.1 2
 ExtrNum 1
 InterNum 1
 NumComps 5
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM3
 Name "Soft map 16*16"
 Init mMainComp
 GridType gtRectangular
 NumCol 8
 NumRow 8
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-4
 Size 0.6
 MaxNumIter 1000
 NumKl 4 1.0  0.1   0.05  0.01
 NumKm 4 2.0  0.5   0.1  0.05
 ExtrNum 1
 InterNum 3
 NumComps 5
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM4
 Name "Soft spherical map 11*11"
 Init mMainComp
 GridType gtSpherical
 NumCol 11
 NumRow 11
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-4
 Size 0.6
 MaxNumIter 1000
 NumKl 4 1.0  0.1   0.05  0.01
 NumKm 4 2.0  0.5   0.1  0.05
 ExtrNum 0
 InterNum 0
 NumComps 5
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM5
 Name "Linear model 10*10"
 Init mMainComp
 GridType gtRectangular
 NumCol 10
 NumRow 10
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-4
 Size 0.2
 MaxNumIter 1
 NumKl 0
 NumKm 0
 ExtrNum 0
 InterNum 0
 NumComps 5
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM6
 Name "Detailed map 25*25"
 Init mMainComp
 GridType gtRectangular
 NumCol 17
 NumRow 17
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-3
 Size 0.6
 MaxNumIter 1000
 NumKl 4 1.0  0.1   0.05  0.01
 NumKm 4 2.0  0.5   0.1  0.05
 ExtrNum 1
 InterNum 3
 NumComps 5
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM7
 Name "3D map 6*6*6"
 Init mMainComp
 GridType gtRectangular
 NumCol 6
 NumRow 6
 NumDep 6
 Noise False
 Epsilon 30
 Eps 1e-3
 Size 0.6
 MaxNumIter 1000
 NumKl 4 1.0  0.1   0.05  0.01
 NumKm 4 5.0  2   1  1
 ExtrNum 0
 InterNum 0
 NumComps 5
 AdaptType atNone
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
# ALGORITHM8
 Name "Fractal growth"
 Init mMainComp
 GridType gtRectangular
 NumCol 1
 NumRow 2
 NumDep 1
 Noise False
 Epsilon 30
 Eps 1e-3
 Size 0.6
 MaxNumIter 1000
 NumKl 4 1.0  0.1   0.05  0.01
 NumKm 4 5.0  2   1  1
 ExtrNum 0
 InterNum 0
 NumComps 5
 AdaptType atLinearFractalGrowth
 AdaptStopCondition asmNumIterations
 AdaptStopQuality 0.1
 AdaptStopNumIterations 10
