// Geometry and labels of the monthly revenue chart.
import { shortMonthFormatter } from '../../lib/format';

export interface ChartPoint {
  x: number;
  y: number;
}

/** The drawing's coordinate box: 100 wide, 70 high. */
export const CHART_WIDTH = 100;
export const CHART_HEIGHT = 70;
const BASELINE_Y = 64;
const PLOT_HEIGHT = 52;

/** The scale of the chart: the largest value, at least 1. */
export function chartScale(values: readonly number[]): number {
  return Math.max(1, ...values);
}

/** Point i of n lies at x = i / (n - 1) × 100 and y = 64 − value / scale × 52. */
export function chartPoints(values: readonly number[]): ChartPoint[] {
  const scale = chartScale(values);
  const last = Math.max(1, values.length - 1);
  return values.map((value, index) => ({
    x: values.length === 1 ? 0 : (index / last) * CHART_WIDTH,
    y: BASELINE_Y - (value / scale) * PLOT_HEIGHT,
  }));
}

const round = (value: number) => Math.round(value * 1000) / 1000;

/** The line through the points, as an SVG path. */
export function linePath(points: readonly ChartPoint[]): string {
  return points.map((point, index) => `${index === 0 ? 'M' : 'L'}${round(point.x)} ${round(point.y)}`).join(' ');
}

/** The area under the line, closed along the bottom edge. */
export function areaPath(points: readonly ChartPoint[]): string {
  if (points.length === 0) return '';
  return `M0 ${CHART_HEIGHT} ${points.map((point) => `L${round(point.x)} ${round(point.y)}`).join(' ')} L${CHART_WIDTH} ${CHART_HEIGHT} Z`;
}

/**
 * Months before the current one that carry a label, for a chart of that many
 * months: every month of a short chart; every second month of a long one,
 * ending with the current month, so neighbouring labels never crowd.
 */
export function labelledMonthOffsets(months: number): number[] {
  const step = months >= 12 ? 2 : 1;
  const offsets: number[] = [];
  for (let offset = months - 1 - ((months - 1) % step); offset >= 0; offset -= step) offsets.push(offset);
  return offsets;
}

export interface MonthLabel {
  label: string;
  /** Where the month's point lies across the drawing, 0 to 100 (as ChartPoint.x). */
  x: number;
}

/** Abbreviated names of the labelled months, counted back from the month of `now`, each at its own point. */
export function monthLabels(now: Date, locale: string, months = 12): MonthLabel[] {
  const format = shortMonthFormatter(locale);
  const last = Math.max(1, months - 1);
  return labelledMonthOffsets(months).map((offset) => ({
    label: format.format(new Date(now.getFullYear(), now.getMonth() - offset, 1)),
    x: months === 1 ? 0 : round(((months - 1 - offset) / last) * CHART_WIDTH),
  }));
}

/** The four value marks beside the chart, top to bottom: the scale, two thirds, one third and zero. */
export function valueMarks(values: readonly number[]): number[] {
  const largest = Math.max(0, ...values);
  return [largest, (largest * 2) / 3, largest / 3, 0];
}
