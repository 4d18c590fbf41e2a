import { describe, expect, it } from 'vitest';
import { areaPath, chartPoints, chartScale, linePath, monthLabels, valueMarks } from './revenueChart';

describe('revenue chart geometry', () => {
  it('draws twelve zero values as a flat line on the baseline', () => {
    const points = chartPoints(Array(12).fill(0));
    expect(chartScale(Array(12).fill(0))).toBe(1);
    expect(points.map((point) => point.y)).toEqual(Array(12).fill(64));
    expect(points[0]!.x).toBe(0);
    expect(points[11]!.x).toBe(100);
  });

  it('puts the largest value at y 12 and the others in proportion', () => {
    const points = chartPoints([0, 500, 1000, 250]);
    expect(points.map(({ x, y }) => [Number(x.toFixed(3)), y])).toEqual([
      [0, 64],
      [33.333, 38],
      [66.667, 12],
      [100, 51],
    ]);
    expect(linePath(points)).toBe('M0 64 L33.333 38 L66.667 12 L100 51');
    expect(areaPath(points)).toBe('M0 70 L0 64 L33.333 38 L66.667 12 L100 51 L100 70 Z');
  });

  it('marks the scale, two thirds, one third and zero', () => {
    expect(valueMarks([0, 300, 900])).toEqual([900, 600, 300, 0]);
    expect(valueMarks([0, 0])).toEqual([0, 0, 0, 0]);
  });

  it.each([
    ['en-MY', 12, ['Apr', 'Jun', 'Aug', 'Oct', 'Dec', 'Feb', 'Mar']],
    ['zh-CN', 12, ['4月', '6月', '8月', '10月', '12月', '2月', '3月']],
    ['ms-MY', 6, ['Okt', 'Nov', 'Dis', 'Jan', 'Feb', 'Mac']],
  ])('labels the months in %s for a chart of %i months', (locale, months, labels) => {
    expect(monthLabels(new Date(2026, 2, 31), locale, months)).toEqual(labels);
  });
});
