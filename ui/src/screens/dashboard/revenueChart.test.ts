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
    ['en-MY', 12, ['May', 'Jul', 'Sept', 'Nov', 'Jan', 'Mar']],
    ['zh-CN', 12, ['5月', '7月', '9月', '11月', '1月', '3月']],
    ['ms-MY', 6, ['Okt', 'Nov', 'Dis', 'Jan', 'Feb', 'Mac']],
  ])('labels the months in %s for a chart of %i months', (locale, months, labels) => {
    expect(monthLabels(new Date(2026, 2, 31), locale, months).map((month) => month.label)).toEqual(labels);
  });

  it.each([12, 6, 2])('sets each label of a %i-month chart under its own month’s point', (months) => {
    const points = chartPoints(Array.from({ length: months }, (_, index) => index * 100));
    const labels = monthLabels(new Date(2026, 2, 31), 'en-MY', months);
    const format = new Intl.DateTimeFormat('en-MY', { month: 'short' });
    for (const { label, x } of labels) {
      const index = points.findIndex((point) => Math.abs(point.x - x) < 0.001);
      expect(index, label).toBeGreaterThanOrEqual(0);
      expect(format.format(new Date(2026, 2 - (months - 1 - index), 1))).toBe(label);
    }
    // The current month is always labelled, under the last point.
    expect(labels.at(-1)!.x).toBe(100);
  });
});
