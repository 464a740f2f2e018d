#include "app/business/overlay/VehicleNames.h"

#include "shared/base/TextConvert.h"

namespace Zorvan {
namespace Intelli {

const Infra::NameValue sg_osdChineseVehicleType[] = {
    {"\xCE\xB4\xD6\xAA", 0},                                   // 未知
    {"\xBF\xCD\xB3\xB5", 1},                                   // 客车
    {"\xB4\xF3\xBB\xF5\xB3\xB5", 2},                           // 大货车
    {"\xD6\xD0\xBB\xF5\xB3\xB5", 3},                           // 中货车
    {"\xBD\xCE\xB3\xB5", 4},                                   // 轿车
    {"\xC3\xE6\xB0\xFC\xB3\xB5", 5},                           // 面包车
    {"\xD0\xA1\xBB\xF5\xB3\xB5", 6},                           // 小货车
    {"\xC8\xFD\xC2\xD6\xB3\xB5", 7},                           // 三轮车
    {"\xC4\xA6\xCD\xD0\xB3\xB5", 8},                           // 摩托车
    {"\xD0\xD0\xC8\xCB", 9},                                   // 行人
    {"suv-mpv", 10},                                           // suv-mpv
    {"\xD6\xD0\xBF\xCD\xB3\xB5", 11},                          // 中客车
    {"\xCE\xA3\xBB\xAF\xC6\xB7\xB3\xB5\xC1\xBE", 12},          // 危化品车辆
    {"SUV", 13},                                               // SUV
    {"MPV", 14},                                               // MPV
    {"\xB9\xAB\xBD\xBB\xB3\xB5", 15},                          // 公交车
    {"\xC6\xA4\xBF\xA8\xB3\xB5", 16},                          // 皮卡车
    {"\xCE\xA2\xD0\xCD\xB3\xB5", 17},                          // 微型车
    {"\xD3\xCD\xB9\xDE\xB3\xB5", 18},                          // 油罐车
    {"\xB2\xDB\xB9\xDE\xB3\xB5", 19},                          // 槽罐车
    {"\xD4\xFC\xCD\xC1\xB3\xB5", 21},                          // 渣土车
    {"\xBB\xEC\xC4\xFD\xCD\xC1\xBD\xC1\xB0\xE8\xB3\xB5", 22},  // 混凝土搅拌车
    {"\xB3\xF6\xD7\xE2\xB3\xB5", 23},                          // 出租车
    {"\xBE\xAF\xB3\xB5", 24},                                  // 警车
    {"\xBE\xC8\xBB\xA4\xB3\xB5", 25},                          // 救护车
    {"\xC6\xD5\xCD\xA8\xB3\xB5", 26},                          // 普通车
    {"\xC8\xF7\xCB\xAE\xB3\xB5", 27},                          // 洒水车
    {"\xCF\xFB\xB7\xC0\xB3\xB5", 29},                          // 消防车
    {"\xCD\xCF\xC0\xAD\xBB\xFA", 30},                          // 拖拉机
    {"\xB9\xA4\xB3\xCC\xB3\xB5", 31},                          // 工程车
    {"\xB7\xDB\xC1\xA3\xCE\xEF\xC1\xCF\xB3\xB5", 32},          // 粉粒物料车
    {"\xCE\xFC\xCE\xDB\xB3\xB5", 33},                          // 吸污车
    {"\xC6\xD5\xCD\xA8\xB9\xDE\xB3\xB5", 34},                  // 普通罐车
    {"\xD0\xA3\xB3\xB5", 36},                                  // 校车
    {"\xB5\xF5\xB3\xB5", 39},                                  // 吊车
    {"\xD1\xBA\xD4\xCB\xB3\xB5", 41},                          // 押运车
    {"\xC7\xDD\xD0\xF3\xB3\xB5", 46},                          // 禽畜车
    {nullptr, 0},
};

const Infra::NameValue sg_osdChinesePlateType[] = {
    {"\xCE\xB4\xD6\xAA", 0},                                                   // 未知
    {"\xC0\xB6\xC5\xC6", 1},                                                   // 蓝牌
    {"\xBB\xC6\xC5\xC6", 2},                                                   // 黄牌
    {"\xCB\xAB\xB2\xE3\xBB\xC6\xCE\xB2\xC5\xC6", 3},                           // 双层黄尾牌
    {"\xBE\xAF\xC5\xC6", 4},                                                   // 警牌
    {"\xCE\xE4\xBE\xAF\xC5\xC6", 5},                                           // 武警牌
    {"\xB2\xBF\xB6\xD3\xBA\xC5\xC5\xC6", 6},                                   // 部队号牌
    {"\xB2\xBF\xB6\xD3\xCB\xAB\xB2\xE3", 7},                                   // 部队双层
    {"\xB8\xDB\xB0\xC4\xCC\xD8\xC7\xF8\xBA\xC5\xC5\xC6", 8},                   // 港澳特区号牌
    {"\xBD\xCC\xC1\xB7\xB3\xB5\xBA\xC5\xC5\xC6", 9},                           // 教练车号牌
    {"\xB8\xF6\xD0\xD4\xBA\xC5\xC5\xC6", 10},                                  // 个性号牌
    {"\xC5\xA9\xD3\xC3\xC5\xC6", 11},                                          // 农用牌
    {"\xCA\xB9\xB9\xDD\xBA\xC5\xC5\xC6", 12},                                  // 使馆号牌
    {"\xC4\xA6\xCD\xD0\xB3\xB5\xBA\xC5\xC5\xC6", 13},                          // 摩托车号牌
    {"\xCD\xCF\xC0\xAD\xBB\xFA\xBA\xC5\xC5\xC6", 14},                          // 拖拉机号牌
    {"\xBA\xDA\xC5\xC6", 39},                                                  // 黑牌
    {"\xC3\xF1\xBA\xBD\xBA\xC5\xC5\xC6", 40},                                  // 民航号牌
    {"\xB0\xCD\xCE\xF7\xB3\xB5\xC5\xC6", 50},                                  // 巴西车牌
    {"\xB0\xCD\xCE\xF7\xC4\xA6\xCD\xD0\xB3\xB5\xC5\xC6", 51},                  // 巴西摩托车牌
    {"\xB4\xBF\xB5\xE7\xB6\xAF\xD0\xC2\xC4\xDC\xD4\xB4\xD0\xA1\xB3\xB5", 44},  // 纯电动新能源小车
    {"\xB4\xBF\xB5\xE7\xB6\xAF\xD0\xC2\xC4\xDC\xD4\xB4\xB4\xF3\xB3\xB5", 45},  // 纯电动新能源大车
    {"\xD3\xA6\xBC\xB1\xBA\xC5\xC5\xC6", 19},                                  // 应急号牌
    {"\xB9\xD2\xB3\xB5\xBA\xC5\xC5\xC6", 49},                                  // 挂车号牌
    {"\xC6\xE4\xCB\xFB\xBA\xC5\xC5\xC6", 15},                                  // 其他号牌
    {nullptr, 0},
};

namespace {

std::string utf8Name(const Infra::NameValue* table, int value) {
    const int row = Infra::getIndex(table, value);
    return row >= 0 ? ::gbkToUtf8(std::string(table[row].name)) : std::string();
}

}  // namespace

std::string chineseVehicleTypeName(int value) {
    return utf8Name(sg_osdChineseVehicleType, value);
}

std::string chinesePlateTypeName(int value) {
    return utf8Name(sg_osdChinesePlateType, value);
}

}  // namespace Intelli
}  // namespace Zorvan
