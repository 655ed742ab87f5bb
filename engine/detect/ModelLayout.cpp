// Where the detector finds each block of its built-in model area, with the blocks' stage counts
// and pairs.
#include "engine/detect/ModelArea.h"

// clang-format off
const ModelBlockInfo kViewModels[kViewModelCount] = {
    {1846640, 13, -1, 1922752, false},
    {1922752, 13, -1, 1995440, false},
    {1995440, 13,  1, 2001984, false},
    {2001984, 11, -1, 2055760, false},
    {2055760, 11,  3, 2061168, false},
    {2061168, 12, -1, 2118688, false},
    {2118688, 12,  5, 2124208, false},
    {2124208, 12, -1, 2182272, false},
    {2182272, 12,  7, 2187712, false},
    {2187712, 20, -1, 2394112, false},
    {2394112, 20,  9, 0,       false},
    {1275808, 18, -1, 1426496, false},
    {1426496, 13, -1, 1504928, false},
    {1504928, 13, 12, 1511088, false},
    {1511088, 13, -1, 1590128, false},
    {1590128, 13, 14, 1846640, true},
};

// The rows tile the area without holes: the first block starts at 65536, where the lighting table
// ends, each limit equals the next row's offset, and the last, 1275808, is where kViewModels[11]
// begins. Moving one block therefore means changing two numbers. pairFirst indexes this table, so
// inserting a row shifts it: row 2 names row 1, directly before it and with the same 14 stages.
const ModelBlockInfo kVerifyModels[kVerifyModelCount] = {
    {  65536, 14, -1,  155120, false},
    { 155120, 14, -1,  242784, false},
    { 242784, 14,  1,  265936, false},
    { 265936, 13, -1,  344544, false},
    { 344544, 13,  3,  367280, false},
    { 367280, 13, -1,  535424, true},
    { 535424, 13,  5,  582032, true},
    { 582032, 12, -1,  726960, true},
    { 726960, 12,  7,  767920, true},
    { 767920, 21, -1, 1170960, true},
    {1170960, 21,  9, 1275808, true},
};
// clang-format on
